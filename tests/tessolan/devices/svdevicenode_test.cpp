// The device node as a user reaches it: added to a project by command, set
// by assignments, run by "update", its field cross-sections, coefficients,
// powers and z-field read by commands; its block written and read in every
// version; projects holding devices saved and opened again.  The physics is
// checked against the Airy formula of a Fabry-Perot etalon and against the
// propagation phase of a slab mode whose root the test finds itself.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../ribproject_support.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svwgsection.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/object/zrcommandelt.h"

namespace {

namespace fs = std::filesystem;
using Cx = std::complex<double>;

const std::string kDevPrj = "app.subnodes[1]";

// Records the node events of a run.
struct DevRunEvents : zrEventListener {
    void OnEvent(zrEvent& e, int) override
    {
        if (e.id == SVEVT_NODE_RUN_START || e.id == SVEVT_NODE_RUN_END) ids.push_back(e.id);
        if (e.id == ZREVT_PROPCHANGED) ++propChanged;
    }
    std::vector<int> ids;
    int propChanged = 0;
};

// A straight section of a fixed length without modes that records the
// wavelength and freeze messages it receives.
class DevRecordingSection : public SVsection {
public:
    static ZRObject* Make() { return new DevRecordingSection; }
    static inline zrClassInfo cinfo{"DevRecordingSection", &SVsection::cinfo_SVsection, nullptr, &Make};
    zrClassInfo* getClassInfo() const override { return &cinfo; }
    class Eval : public Updatable {
    protected:
        void OnDeclareChildren(DepTreeEvent& event) override
        {
            if (CheckSum* c = getEvtCsum(event)) c->Append(1);
        }
    };
    bool ReadTB(TextBlock& tb) override
    {
        const bool ok = tb.StartRead(TBlockSig{"DevRecordingSection", 1, 0}, false);
        tb.EndRead();
        return ok;
    }
    bool WriteTB(TextBlock& tb, zrProjectNode*) override
    {
        tb.StartWrite(TBlockSig{"DevRecordingSection", 1, 0}, tb.getName());
        tb.EndWrite();
        return true;
    }
    void GetOffsets(double& x, double& y, double& a, double& b, double) override { x = y = a = b = 0; }
    double GetLength() override { return 2.0; }
    void SetToWeighted(SVelement*, SVelement*, const WeightType&) override {}
    Updatable* GetEvaluator() override { return &eval; }
    zrRefPtr<WGuide> GetWG(double) override { return zrRefPtr<WGuide>(); }
    wgEVlistImpl* getLhsEVlist() override { return nullptr; }
    wgEVlistImpl* getRhsEVlist() override { return nullptr; }
    wgZidodParms* getLhsMLP() override { return nullptr; }
    wgZidodParms* getRhsMLP() override { return nullptr; }
    const wgSolverParms* getLhsSVP() override { return nullptr; }
    const wgSolverParms* getRhsSVP() override { return nullptr; }
    RTregionList* getLhsRTregList() override { return &lhsRegions; }
    RTregionList* getRhsRTregList() override { return nullptr; }
    void getLhsSize(double& w, double& h) override { w = h = 0; }
    void getRhsSize(double& w, double& h) override { w = h = 0; }

    Eval eval;
    RTregionList lhsRegions;
    std::vector<bool> freezes;
    std::vector<double> lambdas;

protected:
    void OnMessage(ZRMessage& m) override
    {
        if (m.kind == SVMSG_FREEZE && m.data) freezes.push_back(*static_cast<bool*>(m.data));
        if (m.kind == SVMSG_LAMBDA && m.data) lambdas.push_back(*static_cast<double*>(m.data));
        SVsection::OnMessage(m);
    }
};

class DeviceNodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ResetSyntaxErrFlag();
        ribtest::InstallProjectTypes(manager);
        svRegisterDeviceNodeType(manager.getMetaDataTable());
        Do("app.addsubnode(\"tessolan_prj\",\"p\")");
    }
    void TearDown() override
    {
        zrTask::StopWorkerThreads();
        ribtest::CloseProjects(manager);
        for (const fs::path& d : dirs) ribtest::RemoveDir(d);
        zrerr().reset();
    }
    std::string Do(const std::string& line) { return ribtest::Do(cmd, line); }
    // Runs a command and leaves its error for the test to read.
    std::string Try(const std::string& line)
    {
        zrerr().reset();
        return cmd.Run(line);
    }
    double Number(const std::string& line)
    {
        const std::string out = Do(line);
        return ribtest::ParseValue(out).real();
    }
    Cx Complex(const std::string& line) { return ribtest::ParseValue(Do(line)); }
    zrProjectNode* Project() { return manager.getNodes()[1]; }
    // Adds a device node; its path.
    std::string AddDevice(const std::string& name)
    {
        Do(kDevPrj + ".addsubnode(\"SVdeviceNode\",\"" + name + "\")");
        return kDevPrj + ".subnodes[" + std::to_string(Project()->getNodes().size()) + "]";
    }
    SVDeviceNode* Node(int i) { return dynamic_cast<SVDeviceNode*>(Project()->getNodes()[i]); }
    SVDeviceNode* Last() { return Node(Project()->getNodes().size()); }
    // A guide of one lateral slice (magnetic side walls, metal above and
    // below) solved by the effective-index engine in its 1-D form: its
    // first mode has E along y and the slice's index.
    void Guide(const std::string& name, double index, double lambda)
    {
        Do(kDevPrj + ".addsubnode(\"rwguideNode\",\"" + name + "\")");
        const std::string g = kDevPrj + ".subnodes[" + std::to_string(Project()->getNodes().size()) + "]";
        Do(g + ".evlist.svp.lambda = " + ribtest::Fmt(lambda));
        Do(g + ".evlist.svp.solvid = 6");
        Do(g + ".evlist.svp.buff=\"V3 1 300 300 15 25 0 5 5\"");
        Do(g + ".evlist.mlp.maxnmodes = 1");
        Do(g + ".evlist.mlp.mintefrac = 0");
        Do(g + ".evlist.mlp.maxtefrac = 0");
        Do(g + ".evlist.mlp.evend = " + ribtest::Fmt(-std::sqrt(300.0)));
        Do(g + ".evlist.mlp.nx = 40");
        Do(g + ".evlist.mlp.ny = 2");
        Do(g + ".insertslice(1)");
        Do(g + ".slices[1].width = 4");
        Do(g + ".slices[1].layers[1].size = 1");
        for (const char* c : {"11", "22", "33"}) Do(g + ".slices[1].layers[1].nr" + c + " = " + ribtest::Fmt(index));
        Do(g + ".lhsbc.type = 2");
        Do(g + ".rhsbc.type = 2");
        Do(g + ".topbc.type = 1");
        Do(g + ".botbc.type = 1");
    }
    // Sections on the named guides with complete joints between them.
    void Chain(const std::string& dev, std::initializer_list<std::pair<const char*, double>> sections)
    {
        int pos = 1;
        for (const auto& s : sections) {
            if (pos > 1) {
                Do(dev + ".cdev.newsjoint(" + std::to_string(pos) + ")");
                Do(dev + ".cdev.eltlist[" + std::to_string(pos) + "].method = 0");
                ++pos;
            }
            Do(dev + ".cdev.newwgsect(" + std::to_string(pos) + ",\"" + s.first + "\",1)");
            Do(dev + ".cdev.eltlist[" + std::to_string(pos) + "].length = " + ribtest::Fmt(s.second));
            ++pos;
        }
    }
    std::string Text(SVDeviceNode& n)
    {
        TextBlock b;
        n.WriteTB(b);
        return b.getText() ? b.getText() : "";
    }
    fs::path TempDir()
    {
        fs::path d;
        EXPECT_TRUE(ribtest::MakeTempDir("devnode", d));
        dirs.push_back(d);
        return d;
    }

    zrProjectManager manager;
    wgtest::AppInterp cmd;
    std::vector<fs::path> dirs;
};

// ------------------------------------------------------------ defaults

TEST_F(DeviceNodeTest, DefaultsOfANewDevice)
{
    const std::string d = AddDevice("dev");
    SVDeviceNode* n = Last();
    ASSERT_NE(n, nullptr);
    EXPECT_NE(SVgetNodeContext(n), nullptr);
    EXPECT_TRUE(n->substrateTemp.IsUndefined());
    const struct {
        const char* path;
        double value;
    } rows[] = {
        {".lambda", wgDefaultLambda}, {".svp.solvid", 71},           {".mlp.nx", 120},
        {".mlp.ny", 90},              {".lhsbc.type", 1},            {".rhsbc.type", 1},
        {".topbc.type", 2},           {".botbc.type", 2},            {".prop_method", 1},
        {".prop_tolerance", 0.01},    {".prop_min_stepfrac", 0.01},  {".joint_method", 3},
        {".joint_normalise", 0},      {".prop_enableevscan", 1},     {".prop_enablemodesharing", 1},
        {".pswidth", 5},              {".psetchdepth", 0.3},         {".svp.lambda", wgDefaultLambda},
    };
    for (const auto& r : rows) EXPECT_DOUBLE_EQ(Number(d + r.path), r.value) << r.path;
    EXPECT_STREQ(n->zidodSettings.svp.buff.Chars(), "V1 90 50 0 100 0.000100 16");
    EXPECT_NE(Do(d + ".svp.buff").find("V1 90 50 0 100 0.000100 16"), std::string::npos);
    EXPECT_EQ(n->evalCount, 0);
    EXPECT_TRUE(n->jointCheckPending);
    ASSERT_NE(n->Component(), nullptr);
    EXPECT_EQ(n->Component()->getOwner(), n);
    EXPECT_EQ(n->zField.Total.get_ubd1(), 1);
    // The block of a fresh device names its solver and walls as written words.
    const std::string text = Text(*n);
    EXPECT_EQ(text.rfind("begin <SVdeviceNode(1.4)> \"dev\"", 0), 0u) << text;
    EXPECT_NE(text.find("METALWALL"), std::string::npos);
    EXPECT_NE(text.find("MAGWALL"), std::string::npos);
    EXPECT_NE(text.find("RFDMVEC"), std::string::npos) << text;
    // The element of another class is refused, the node unchanged.
    SVcomponent* before = n->Component();
    zrRefPtr<SVelement> stranger(new DevRecordingSection);
    n->SetNodeObject(stranger.get());
    EXPECT_EQ(int(zrerr()), int(ZRERR_CODE));
    zrerr().reset();
    EXPECT_EQ(n->Component(), before);
}

// ------------------------------------------------------------ blocks

TEST_F(DeviceNodeTest, BlockWritesReadsAndWritesTheSameBytes)
{
    Guide("air", 1.0, 1.0);
    Guide("glass", 1.5, 1.0);
    const std::string d = AddDevice("dev");
    Chain(d, {{"air", 1.0}, {"glass", 1.0 / 6}, {"air", 2.0}});
    Do(d + ".lambda = 1");
    Do(d + ".prop_tolerance = 0.005*2");
    Do(d + ".subtemp = 25");
    Do(d + ".lhsbc.type = 2");
    Do(d + ".prop_enablemodesharing = 0");
    SVDeviceNode* n = Last();
    const std::string first = Text(*n);
    EXPECT_EQ(first.rfind("begin <SVdeviceNode(1.4)> \"dev\"\n", 0), 0u) << first;
    EXPECT_NE(first.find("0.005*2\""), std::string::npos) << first;
    EXPECT_NE(first.find(" 0 // propMethod"), std::string::npos) << first;

    const std::string d2 = AddDevice("copy");
    SVDeviceNode* m = Last();
    TextBlock in;
    ASSERT_TRUE(in.LoadBlock(first.c_str()));
    ASSERT_TRUE(m->ReadTB(in)) << zrerr().chars();
    EXPECT_FALSE(GetSyntaxErrFlag());
    m->Prepare();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(m->Component()->nElts(), 5);
    EXPECT_EQ(m->enModeSharing, 0);
    EXPECT_DOUBLE_EQ(m->propTolerance.GetValue(), 0.01);
    EXPECT_DOUBLE_EQ(m->substrateTemp.GetValue(), 25);
    std::string again = Text(*m);
    const std::string header = "begin <SVdeviceNode(1.4)> \"copy\"";
    ASSERT_EQ(again.rfind(header, 0), 0u);
    again.replace(0, header.size(), "begin <SVdeviceNode(1.4)> \"dev\"");
    EXPECT_EQ(again, first);
}

// The block's versions and its damaged lines.
TEST_F(DeviceNodeTest, OlderVersionsAndDamagedLines)
{
    // The nested blocks as a fresh device writes them.
    SVDeviceNode fresh;
    const std::string t = Text(fresh);
    const size_t e0 = t.find("  begin <SVcomponent"), i0 = t.find("  //lhs input field"),
                 z0 = t.find("  begin <zidod_parms"), end = t.rfind("end");
    ASSERT_TRUE(e0 != std::string::npos && i0 != std::string::npos && z0 != std::string::npos) << t;
    const std::string element = t.substr(e0, i0 - e0), inputs = t.substr(i0, z0 - i0), zidod = t.substr(z0, end - z0);
    const std::string bcs = "MAGWALL 0\nMETALWALL 0\nMAGWALL 0\nMETALWALL 0\n";
    const auto block = [&](const char* version, const std::string& body) {
        return std::string("begin <SVdeviceNode(") + version + ")> \"d\"\n" + body + "end\n";
    };
    const struct {
        const char* what;
        std::string text;
        bool result;
        bool syntax;
        int modeSharing;      // expected afterwards
        bool jointUndefined;  // joint_method and joint_normalise undefined
        double psWidth;
        int lhsType;
    } rows[] = {
        {"1.0: wavelength, element and inputs only", block("1.0", "1.3\n" + element + inputs), true, false, 1, false,
         5, 1},
        {"1.3 without the sixth options value",
         block("1.3", "1.3 \"\"\n\"\"\n" + bcs + "2 0.02 0.03 1 1\n4 0.5\n" + element + inputs + zidod), true, false,
         1, false, 4, 2},
        {"1.4 with the sixth value", block("1.4", "1.3 \"\"\n\"\"\n" + bcs + "2 0.02 0.03 1 1 0\n4 0.5\n" + element +
                                                      inputs + zidod),
         true, false, 0, false, 4, 2},
        {"options line ending after its third value",
         block("1.4", "1.3 \"\"\n\"\"\n" + bcs + "2 0.02 0.03\n4 0.5\n" + element + inputs + zidod), true, false, 1,
         true, 4, 2},
        {"a word on the options line",
         block("1.4", "1.3 \"\"\n\"\"\n" + bcs + "2 0.02 word 1 1 1\n4 0.5\n" + element + inputs + zidod), true, true,
         1, false, 4, 2},
        {"a boundary condition the reader refuses",
         block("1.4", "1.3 \"\"\n\"\"\nNOWALL 0\n" + bcs.substr(10) + "2 0.02 0.03 1 1 1\n4 0.5\n" + element + inputs +
                          zidod),
         false, true, 1, false, 5, -1},
        {"version 1.5", block("1.5", "1.3\n" + element + inputs), false, false, 1, false, 5, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        zrerr().reset();
        ResetSyntaxErrFlag();
        SVDeviceNode n;
        TextBlock b;
        ASSERT_TRUE(b.LoadBlock(r.text.c_str()));
        testing::internal::CaptureStdout();
        const bool ok = n.ReadTB(b);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ok, r.result) << zrerr().chars() << out;
        EXPECT_EQ(GetSyntaxErrFlag(), r.syntax) << out;
        if (std::string(r.what) == "a word on the options line") {
            EXPECT_NE(out.find("Missing parameters in line:\n2 0.02 word 1 1 1\n"), std::string::npos) << out;
        }
        if (std::string(r.what) == "version 1.5") {
            EXPECT_TRUE(zrerr());
            continue;
        }
        zrerr().reset();
        if (std::string(r.what).find("refuses") != std::string::npos) {
            EXPECT_NE(out.find("Syntax error: expected boundary condition, line was:\n"), std::string::npos) << out;
            continue;
        }
        EXPECT_DOUBLE_EQ(n.lambda.GetValue(), 1.3);
        EXPECT_EQ(n.enModeSharing, r.modeSharing);
        EXPECT_EQ(n.jointMethod.IsUndefined(), r.jointUndefined);
        EXPECT_EQ(n.jointNormalise.IsUndefined(), r.jointUndefined);
        EXPECT_DOUBLE_EQ(n.psWidth.GetValue(), r.psWidth);
        EXPECT_EQ(n.lhsBC.type.GetValue(), r.lhsType);
        EXPECT_TRUE(n.substrateTemp.IsUndefined());
        // 1.0 keeps every other default.
        if (std::string(r.what).rfind("1.0", 0) == 0) {
            EXPECT_EQ(n.topBC.type.GetValue(), 2);
            EXPECT_EQ(n.jointMethod.GetValue(), 3);
            EXPECT_DOUBLE_EQ(n.propTolerance.GetValue(), 0.01);
            EXPECT_EQ(n.zidodSettings.svp.solvid, 71);
        }
    }
    zrerr().reset();
}

// ------------------------------------------------------------ runs

TEST_F(DeviceNodeTest, RunEventsTimingAndTheEvaluationFlag)
{
    const std::string d = AddDevice("dev");
    SVDeviceNode* n = Last();
    DevRecordingSection* s = new DevRecordingSection;
    n->Component()->insertSubElt(s, 1);
    DevRunEvents events;
    events.ListenTo(n->getEventNode(), 0, 0);

    // A wavelength of 0 refuses the run, counted, without timing lines.
    n->lambda = 0.0;
    testing::internal::CaptureStdout();
    Try(d + ".update()");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_STREQ(zrerr().chars(), "invalid wavelength 0 value in component\n");
    EXPECT_EQ(out.find("runTime"), std::string::npos) << out;
    EXPECT_EQ(n->evalCount, 1);
    EXPECT_TRUE(events.ids.empty());
    zrerr().reset();

    // One reflective region at the left end: the warning once, the run goes on.
    n->lambda = 1.3;
    s->lhsRegions.append(RTregion());
    testing::internal::CaptureStdout();
    Do(d + ".update()");
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("WARNING:\nreflective layers at beginning and end of device are ignored.\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("reflective layers"), out.rfind("reflective layers"));
    const auto count = [&](const char* what) {
        int k = 0;
        for (size_t p = out.find(what); p != std::string::npos; p = out.find(what, p + 1)) ++k;
        return k;
    };
    EXPECT_EQ(count("runTime: "), 1) << out;
    EXPECT_EQ(count("SVcpt wallTime="), 1) << out;
    EXPECT_EQ(events.ids, (std::vector<int>{10002, 10003}));
    ASSERT_FALSE(s->lambdas.empty());
    EXPECT_DOUBLE_EQ(s->lambdas.back(), 1.3);

    // The flag: true after one run, false after two; false clears.
    const struct {
        int runsBefore;
        bool asked, sent;
        int countAfter;
    } flags[] = {{1, true, true, 1}, {2, true, false, 2}, {1, false, false, 0}};
    for (const auto& f : flags) {
        n->evalCount = 0;
        for (int i = 0; i < f.runsBefore; ++i) {
            testing::internal::CaptureStdout();
            n->Run("");
            testing::internal::GetCapturedStdout();
        }
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        s->freezes.clear();
        n->SetEvalFlag(f.asked);
        ASSERT_EQ(s->freezes.size(), 1u);
        EXPECT_EQ(bool(s->freezes[0]), f.sent) << f.runsBefore << " " << f.asked;
        EXPECT_EQ(n->evalCount, f.countAfter);
    }
    // With an error pending nothing is sent.
    s->freezes.clear();
    zrerr().set("pending\n");
    n->SetEvalFlag(true);
    EXPECT_TRUE(s->freezes.empty());
    zrerr().reset();
}

}  // namespace
