// The device node as a user reaches it: added to a project by command, set
// by assignments, run by "update", its field cross-sections, coefficients,
// powers and z-field read by commands; its block written and read in every
// version; projects holding devices saved and opened again.  The physics is
// checked against the Airy formula of a Fabry-Perot etalon and against the
// propagation phase of a slab mode whose root the test finds itself.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../deviceproject_support.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svrunsignal.h"
#include "tessolan/propagation/svwgsection.h"
#include "tessolan/waveguides/wgobjclip.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/object/zrcommandelt.h"
#include "zrcore/object/zrmessage.h"
#include "zrcore/project/zrvarnode.h"

namespace {

namespace fs = std::filesystem;
using Cx = std::complex<double>;

// Path of the single project that SetUp adds. Indices in command paths count from 1, so a node of
// this project is reached as ".subnodes[n]" appended to this string.
const std::string kDevPrj = "app.subnodes[1]";

// Records the node events of a run.
struct DevRunEvents : zrEventListener {
    void OnEvent(zrEvent& e, int) override
    {
        // Only the two run events go into ids, so a test can compare the whole vector with start
        // followed by end. Property changes are counted apart and cannot disturb that sequence.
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
    // The evaluator adds the constant 1 to the checksum, so nothing about the section's recorded
    // state can make the dependency tree see it as changed.
    class Eval : public Updatable {
    protected:
        void OnDeclareChildren(DepTreeEvent& event) override
        {
            if (CheckSum* c = getEvtCsum(event)) c->Append(1);
        }
    };
    bool ReadTB(TextBlock& tb) override
    {
        // The result of StartRead is kept in a local because EndRead has to follow in either case,
        // also when the signature did not match.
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
    // Points at a member so that a test can append a region after the section is in the device.
    // The region list of the right end stays null, which leaves the left end as the only source of
    // the reflective-layer warning.
    RTregionList* getLhsRTregList() override { return &lhsRegions; }
    RTregionList* getRhsRTregList() override { return nullptr; }
    void getLhsSize(double& w, double& h) override { w = h = 0; }
    void getRhsSize(double& w, double& h) override { w = h = 0; }
    void relink(zrProjectNode*) override { ++relinks; }

    Eval eval;
    int relinks = 0;
    RTregionList lhsRegions;
    // Both vectors grow in order of arrival, so back() is the latest message and size() tells
    // whether an assignment sent one at all. Tests clear freezes before the step they look at.
    std::vector<bool> freezes;
    std::vector<double> lambdas;

protected:
    void OnMessage(ZRMessage& m) override
    {
        // The payload belongs to the sender and is copied here at once, not kept as a pointer. A
        // message without data is not recorded but still reaches the base class below, as every
        // message does.
        if (m.kind == SVMSG_FREEZE && m.data) freezes.push_back(*static_cast<bool*>(m.data));
        if (m.kind == SVMSG_LAMBDA && m.data) lambdas.push_back(*static_cast<double*>(m.data));
        SVsection::OnMessage(m);
    }
};

// Fixture with one project manager, a command interpreter and an open project named "p". Tests
// drive devices mostly through command lines and look into the node object where a command would
// not show the state.
class DeviceNodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The error and the syntax flag outlive a single test, so both are cleared before anything
        // else. The node types must be installed before addsubnode can create a project or a
        // device.
        zrerr().reset();
        ResetSyntaxErrFlag();
        ribtest::InstallDeviceProjectTypes(manager);
        Do("app.addsubnode(\"tessolan_prj\",\"p\")");
    }
    void TearDown() override
    {
        // Worker threads stop first so that none is still working on nodes while the projects
        // close. The temporary directories go last, when no project is open on them any more.
        zrTask::StopWorkerThreads();
        ribtest::CloseProjects(manager);
        for (const fs::path& d : dirs) ribtest::RemoveDir(d);
        zrerr().reset();
    }
    std::string Do(const std::string& line) { return ribtest::Do(cmd, line); }
    // Runs a command and leaves its error for the test to read.
    std::string Try(const std::string& line)
    {
        // Clearing first makes sure that the error read after the call comes from this line and
        // not from an earlier one.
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
        // The size is read after the node was added, so it is the 1-based index of the new node:
        // with two guides present the device becomes ".subnodes[3]".
        return kDevPrj + ".subnodes[" + std::to_string(Project()->getNodes().size()) + "]";
    }
    // Gives null when node i is of another class, for example a guide. Last() therefore works only
    // while the device is the node added most recently; call it before adding anything else.
    SVDeviceNode* Node(int i) { return dynamic_cast<SVDeviceNode*>(Project()->getNodes()[i]); }
    SVDeviceNode* Last() { return Node(Project()->getNodes().size()); }
    // A guide of one lateral slice (magnetic side walls, metal above and
    // below) solved by the effective-index engine in its 1-D form: its
    // first mode has E along y and the slice's index.
    void Guide(const std::string& name, double index, double lambda)
    {
        // The order of the lines matters: insertslice(1) has to come before any line that
        // addresses slices[1]. With maxnmodes at 1 each end of a device built on these guides has
        // one mode, so mode 1 and mode -1 carry all its power.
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
        // The three diagonal entries get the same value, which makes the layer isotropic.
        for (const char* c : {"11", "22", "33"}) Do(g + ".slices[1].layers[1].nr" + c + " = " + ribtest::Fmt(index));
        // Type 2 is the magnetic wall and type 1 the metal one. This is the reverse of a new
        // device's own defaults, which have 1 at the sides and 2 above and below.
        Do(g + ".lhsbc.type = 2");
        Do(g + ".rhsbc.type = 2");
        Do(g + ".topbc.type = 1");
        Do(g + ".botbc.type = 1");
    }
    // Sections on the named guides with complete joints between them.
    void Chain(const std::string& dev, std::initializer_list<std::pair<const char*, double>> sections)
    {
        // A joint between neighbours counts as an element too: n sections give 2n - 1 elements, so
        // three sections give 5 and two give 3. In a chain of two the second section is therefore
        // element 3.
        ribtest::JoinSections([this](const std::string& l) { return Do(l); }, dev, sections);
    }
    std::string Text(SVDeviceNode& n)
    {
        TextBlock b;
        n.WriteTB(b);
        // getText() may be null, and building a std::string from a null pointer is undefined,
        // hence the empty string.
        return b.getText() ? b.getText() : "";
    }
    fs::path TempDir()
    {
        fs::path d;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot
        // stand in a function that returns a path. The directory is remembered in dirs for
        // TearDown to remove.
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
    // Each path is appended to the device path and read by command, so the row checks the
    // published name as well as the value. The path is also the failure message.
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
    // Before any z sweep the field array has a single row; calczfield later gives it 13.
    EXPECT_EQ(n->zField.Total.get_ubd1(), 1);
    // The block of a fresh device names its solver and walls as written words.
    const std::string text = Text(*n);
    // rfind with position 0 can match only at the start of the string, so this is a "starts with"
    // test.
    EXPECT_EQ(text.rfind("begin <SVdeviceNode(1.4)> \"dev\"", 0), 0u) << text;
    EXPECT_NE(text.find("METALWALL"), std::string::npos);
    EXPECT_NE(text.find("MAGWALL"), std::string::npos);
    EXPECT_NE(text.find("RFDMVEC"), std::string::npos) << text;
    // The element of another class is refused, the node unchanged.
    SVcomponent* before = n->Component();
    // A section is an SVelement but not the SVcomponent that a device holds. The reference pointer
    // keeps the refused object alive for the call and releases it afterwards.
    zrRefPtr<SVelement> stranger(new DevRecordingSection);
    n->SetNodeObject(stranger.get());
    EXPECT_EQ(int(zrerr()), int(ZRERR_CODE));
    zrerr().reset();
    EXPECT_EQ(n->Component(), before);
}

// Periodic and reference sections find the device they name among the
// section nodes only.
TEST_F(DeviceNodeTest, ElementsOfSectionNodesAreFoundByName)
{
    Guide("guide", 1.0, 1.0);
    AddDevice("dev");
    SVDeviceNode* n = Last();
    zrProjectNode* guide = Project()->getNodes()[1];
    EXPECT_EQ(FindSVNodeElement(ZRString("dev"), Project()), n->Component());
    EXPECT_EQ(FindSVNodeElement(ZRString("guide"), Project()), nullptr);
    EXPECT_EQ(FindSVNodeElement(ZRString("none"), Project()), nullptr);
    // The path is resolved from the guide node here: ".." climbs to the project, and "dev" is then
    // looked up among its nodes.
    EXPECT_EQ(FindSVNodeElement(ZRString("../dev"), guide), n->Component());
    // The lookups above that found nothing may have left an error behind; it is dropped so that
    // the check below speaks of SetNodeObject alone.
    zrerr().reset();
    // Attaching the element already held changes nothing.
    SVcomponent* c = n->Component();
    n->SetNodeObject(c);
    EXPECT_FALSE(zrerr());
    EXPECT_EQ(n->Component(), c);
    EXPECT_EQ(c->getOwner(), n);
    // Copying the node puts a record of its element on the object clipboard.
    Do(kDevPrj + ".subnodes[2].copy()");
    // The clipboard is reached through a global function and is not part of the fixture. It is
    // emptied at the end so that its record does not outlive the element it names.
    ObjClipboard& clip = wgObjClipboard();
    ASSERT_EQ(clip.size(), 1);
    EXPECT_EQ(clip.getSource(1), static_cast<ZRObject*>(c));
    clip.Clear();
}

// ------------------------------------------------------------ blocks

TEST_F(DeviceNodeTest, BlockWritesReadsAndWritesTheSameBytes)
{
    Guide("air", 1.0, 1.0);
    Guide("glass", 1.5, 1.0);
    const std::string d = AddDevice("dev");
    // Three sections and two joints make the five elements that are counted after the read.
    Chain(d, {{"air", 1.0}, {"glass", 1.0 / 6}, {"air", 2.0}});
    Do(d + ".lambda = 1");
    // Given as an expression on purpose: the block must keep the text "0.005*2", while the device
    // that reads it must evaluate it to 0.01.
    Do(d + ".prop_tolerance = 0.005*2");
    Do(d + ".subtemp = 25");
    Do(d + ".lhsbc.type = 2");
    Do(d + ".prop_enablemodesharing = 0");
    SVDeviceNode* n = Last();
    const std::string first = Text(*n);
    EXPECT_EQ(first.rfind("begin <SVdeviceNode(1.4)> \"dev\"\n", 0), 0u) << first;
    EXPECT_NE(first.find("0.005*2\""), std::string::npos) << first;
    // Mode sharing is the last value of the options line, so its 0 stands directly before the
    // line's trailing comment.
    EXPECT_NE(first.find(" 0 // propMethod"), std::string::npos) << first;

    const std::string d2 = AddDevice("copy");
    SVDeviceNode* m = Last();
    TextBlock in;
    ASSERT_TRUE(in.LoadBlock(first.c_str()));
    ASSERT_TRUE(m->ReadTB(in)) << zrerr().chars();
    EXPECT_FALSE(GetSyntaxErrFlag());
    // Prepare follows the read before the elements are counted and the block is written again. The
    // second device sits in the same project as the guides that the sections name.
    m->Prepare();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(m->Component()->nElts(), 5);
    EXPECT_EQ(m->enModeSharing, 0);
    EXPECT_DOUBLE_EQ(m->propTolerance.GetValue(), 0.01);
    EXPECT_DOUBLE_EQ(m->substrateTemp.GetValue(), 25);
    std::string again = Text(*m);
    const std::string header = "begin <SVdeviceNode(1.4)> \"copy\"";
    ASSERT_EQ(again.rfind(header, 0), 0u);
    // The reading node keeps its own name "copy" and does not take "dev" from the block. Only the
    // header line may differ, so it is swapped before the two texts are compared byte for byte.
    again.replace(0, header.size(), "begin <SVdeviceNode(1.4)> \"dev\"");
    EXPECT_EQ(again, first);
}

// The block's versions and its damaged lines.
TEST_F(DeviceNodeTest, OlderVersionsAndDamagedLines)
{
    // The nested blocks as a fresh device writes them.
    SVDeviceNode fresh;
    const std::string t = Text(fresh);
    // The text is cut at its markers into element, inputs and solver settings. This relies on
    // their being written in that order; the last "end" closes the device block itself. Table rows
    // can then be assembled with correct nested blocks around a changed head.
    const size_t e0 = t.find("  begin <SVcomponent"), i0 = t.find("  //lhs input field"),
                 z0 = t.find("  begin <zidod_parms"), end = t.rfind("end");
    ASSERT_TRUE(e0 != std::string::npos && i0 != std::string::npos && z0 != std::string::npos) << t;
    const std::string element = t.substr(e0, i0 - e0), inputs = t.substr(i0, z0 - i0), zidod = t.substr(z0, end - z0);
    // Walls opposite to the defaults, so a row that really reads them shows lhsType 2 and not 1.
    // The first line is 10 characters long with its line break, which is what substr(10) below
    // cuts off to put NOWALL in its place.
    const std::string bcs = "MAGWALL 0\nMETALWALL 0\nMAGWALL 0\nMETALWALL 0\n";
    const auto block = [&](const char* version, const std::string& body) {
        return std::string("begin <SVdeviceNode(") + version + ")> \"d\"\n" + body + "end\n";
    };
    // The options line holds six values. The fourth and fifth are the two joint settings,
    // undefined when the line stops after the third; the sixth is mode sharing, which is 1 when
    // absent. The line "4 0.5" after it starts with psWidth, so rows that read it expect 4 and
    // rows that do not keep the default 5.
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
        // Error and syntax flag carry over from row to row unless cleared, and a new node per row
        // lets anything the block does not set show its default.
        zrerr().reset();
        ResetSyntaxErrFlag();
        SVDeviceNode n;
        TextBlock b;
        ASSERT_TRUE(b.LoadBlock(r.text.c_str()));
        // The reader reports damaged lines on standard output. The capture ends before the first
        // check, so failure messages print normally and can include the captured text.
        testing::internal::CaptureStdout();
        const bool ok = n.ReadTB(b);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ok, r.result) << zrerr().chars() << out;
        EXPECT_EQ(GetSyntaxErrFlag(), r.syntax) << out;
        // The report quotes the complete line, while the values behind the bad word are still
        // used: the joint settings of this row stay defined.
        if (std::string(r.what) == "a word on the options line") {
            EXPECT_NE(out.find("Missing parameters in line:\n2 0.02 word 1 1 1\n"), std::string::npos) << out;
        }
        if (std::string(r.what) == "version 1.5") {
            EXPECT_TRUE(zrerr());
            continue;
        }
        zrerr().reset();
        // A refused wall ends the read with false, so the values after it are not compared. The
        // lhsType of -1 in that row is never looked at.
        if (std::string(r.what).find("refuses") != std::string::npos) {
            EXPECT_NE(out.find("Syntax error: expected boundary condition, line was:\n"), std::string::npos) << out;
            EXPECT_EQ(n.Component()->nElts(), 0);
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
    // The component holds the section from here on. The test keeps the raw pointer only to read
    // the records and does not delete it.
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
    // The refused run has been counted, yet neither a start nor an end event was sent: the
    // wavelength is checked before the run is announced.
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
    // The first and the last occurrence are at the same position, so the warning was printed
    // exactly once.
    EXPECT_EQ(out.find("reflective layers"), out.rfind("reflective layers"));
    // Captures out by reference, so it counts in whatever output was captured last. The search
    // resumes one character after each hit.
    const auto count = [&](const char* what) {
        int k = 0;
        for (size_t p = out.find(what); p != std::string::npos; p = out.find(what, p + 1)) ++k;
        return k;
    };
    EXPECT_EQ(count("runTime: "), 1) << out;
    EXPECT_EQ(count("SVcpt wallTime="), 1) << out;
    // The numbers are written out and not taken from the constants, so a change of the event ids
    // fails here as well as a wrong order or a repeated event.
    EXPECT_EQ(events.ids, (std::vector<int>{10002, 10003}));
    ASSERT_FALSE(s->lambdas.empty());
    EXPECT_DOUBLE_EQ(s->lambdas.back(), 1.3);

    // Inside an outer run (a scan of devices) the timing lines wait for it.
    {
        // The outer signal lives until the closing brace. The capture ends inside the block, so
        // anything printed when the outer run finishes is not in the text that is searched.
        svRunSignal outer(true);
        testing::internal::CaptureStdout();
        Do(d + ".update()");
        out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("runTime"), std::string::npos) << out;
        EXPECT_EQ(out.find("SVcpt"), std::string::npos) << out;
    }

    // The flag: true after one run, false after two; false clears.
    const struct {
        int runsBefore;
        bool asked, sent;
        int countAfter;
    } flags[] = {{1, true, true, 1}, {2, true, false, 2}, {1, false, false, 0}};
    for (const auto& f : flags) {
        // Every row starts from a count of 0 and runs the node as often as the row says. Asking
        // for true sends true only at a count of 1: the second row, with two runs, sends false and
        // leaves the count at 2. Asking for false sends false and sets the count to 0.
        n->evalCount = 0;
        for (int i = 0; i < f.runsBefore; ++i) {
            testing::internal::CaptureStdout();
            n->Run("");
            testing::internal::GetCapturedStdout();
        }
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        // Earlier runs may have sent freeze messages too; clearing them lets the size of 1 prove
        // that SetEvalFlag sends exactly one.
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

// ------------------------------------------------------------ physics

// The Airy transmission of an etalon of index n2 and length L between
// half-spaces of index n1 at normal incidence.
double DevAiry(double n1, double n2, double L, double lambda)
{
    // For indices 1 and 1.5, R = (0.5/2.5)^2 = 0.04 and F = 0.16/0.9216 = 0.173611. With L = 1/6
    // and a wavelength of 1 the phase is 2 pi * 0.25, its sine is 1, and the result is 1/1.173611
    // = 0.852071, the lowest transmission this etalon can have.
    const double R = std::pow((n2 - n1) / (n2 + n1), 2), F = 4 * R / std::pow(1 - R, 2);
    const double s = std::sin(2 * M_PI / lambda * n2 * L);
    return 1 / (1 + F * s * s);
}

// The TE0 effective index of a symmetric slab (core index nc, half width
// a, cladding ns) from kappa tan(kappa a) = gamma, by bisection.
double DevSlabRoot(double nc, double ns, double a, double lambda)
{
    const double k0 = 2 * M_PI / lambda;
    const auto f = [&](double n) {
        const double kappa = k0 * std::sqrt(nc * nc - n * n), gamma = k0 * std::sqrt(n * n - ns * ns);
        return kappa * std::tan(kappa * a) - gamma;
    };
    // The lowest mode has kappa * a below pi/2, where the tangent has its pole; that sets the
    // lower limit whenever it lies above the cladding index. For core 3.476, a = 0.15 and
    // wavelength 1.55 it is sqrt(12.0826 - 6.6736) = 2.3257. The inner max keeps the root real for
    // thin slabs, and the tiny offsets keep both limits off the pole and off kappa = 0.
    double lo = std::max(ns, std::sqrt(std::max(0.0, nc * nc - std::pow(M_PI / 2 / a / k0, 2)))) + 1e-13;
    double hi = nc - 1e-13;
    // The function is positive just above the lower limit and negative just below the core index,
    // with one root between. Each step replaces the limit whose sign the middle shares, so the
    // root stays enclosed. 200 halvings go far beyond the resolution of a double.
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        ((f(lo) < 0) == (f(mid) < 0) ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

TEST_F(DeviceNodeTest, FabryPerotPowersFollowTheAiryFormula)
{
    Guide("air", 1.0, 1.0);
    Guide("glass", 1.5, 1.0);
    // Checks F of the formula by hand numbers, independent of the function and of the solver.
    EXPECT_NEAR(4 * 0.04 / (0.96 * 0.96), 0.173611, 1e-6);
    const double lengths[] = {1.0 / 6, 0.3};
    for (double L : lengths) {
        SCOPED_TRACE(L);
        // The length goes into the name, "fp166" and "fp300", because both devices stay in the
        // same project.
        const std::string d = AddDevice("fp" + std::to_string(int(L * 1000)));
        Do(d + ".lambda = 1");
        Chain(d, {{"air", 1.0}, {"glass", L}, {"air", 1.0}});
        Do(d + ".update()");
        const double T = DevAiry(1.0, 1.5, L, 1.0);
        // The literal belongs to L = 1/6 only. At L = 0.3 the phase is 0.9 pi and T about 0.9837.
        if (L < 0.2) {
            EXPECT_NEAR(T, 0.852071, 1e-6);
        }
        // Positive indices count forward modes at the right end, negative ones backward modes at
        // the left end. With one mode on each side these are transmission and reflection, so they
        // must add up to 1 in a structure without loss.
        const double fwd = Number(d + ".calcmodepower(1)");
        const double bwd = Number(d + ".calcmodepower(-1)");
        const double bwdRange = Number(d + ".calcmodepower(\"-1->-1\")");
        EXPECT_NEAR(fwd, T, 1e-6);
        EXPECT_NEAR(bwd, 1 - T, 1e-6);
        EXPECT_NEAR(bwd, bwdRange, 1e-12);
        // The same mode twice counts twice; both ends in one call.
        EXPECT_NEAR(Number(d + ".calcmodepower(1,1)"), 2 * fwd, 1e-12);
        EXPECT_NEAR(Number(d + ".calcmodepower(1,\"-1->-1\")"), fwd + bwd, 1e-12);
        // Powers from the profile integrals.
        EXPECT_NEAR(Number(d + ".calcfwdpower()"), T, 1e-3);
        EXPECT_NEAR(Number(d + ".calcbwdpower()"), 1 - T, 1e-3);
        EXPECT_NEAR(Number(d + ".calctotpower()"), 1, 1e-3);
    }
}

// Adds a guide "slab" as node 1 and a device as node 2, together with the propagation constant
// that the test computes itself. Solver results are thus compared with a value that does not come
// from the solver.
class DeviceNodeSlab : public DeviceNodeTest {
protected:
    // The commands below repeat the wavelength as the text 1.55. A change of kLam has to be made
    // there too, or beta belongs to another wavelength than the device.
    static constexpr double kLam = 1.55, kCore = 3.476, kClad = 1.444, kW = 0.30;
    void SetUp() override
    {
        // Must come first: it installs the node types and opens the project into which the guide
        // is added.
        DeviceNodeTest::SetUp();
        Do(kDevPrj + ".addsubnode(\"rwguideNode\",\"slab\")");
        const std::string g = kDevPrj + ".subnodes[1]";
        Do(g + ".evlist.svp.lambda = 1.55");
        Do(g + ".evlist.svp.solvid = 6");
        Do(g + ".evlist.svp.buff=\"V3 1 300 300 15 25 0 5 5\"");
        Do(g + ".evlist.mlp.maxnmodes = 3");
        // Cladding, core, cladding: 1.85 + 0.30 + 1.85 = 4 wide in all. The root finder takes the
        // half width kW / 2 = 0.15.
        const double widths[] = {(4.0 - kW) / 2, kW, (4.0 - kW) / 2}, index[] = {kClad, kCore, kClad};
        ribtest::SlabSlices([this](const std::string& l) { return Do(l); }, g, widths, index);
        dev = AddDevice("dev");
        Do(dev + ".lambda = 1.55");
        // With the root 3.049161 this is about 12.360 radians per unit of length.
        beta = 2 * M_PI / kLam * DevSlabRoot(kCore, kClad, kW / 2, kLam);
    }
    // Amplitude expected of a forward mode at position z when it starts with 1 at the left end.
    // Forward propagation has the positive sign in the exponent.
    Cx Phase(double z) const { return std::exp(Cx(0, beta * z)); }
    std::string dev;
    double beta = 0;
};

TEST_F(DeviceNodeSlab, OneSectionCarriesTheSlabPhase)
{
    // Pins the root finder itself, so that a failure further down points to the device and not to
    // the reference value.
    EXPECT_NEAR(DevSlabRoot(kCore, kClad, kW / 2, kLam), 3.049161339, 1e-9);
    Chain(dev, {{"slab", 15.0}});
    Do(dev + ".update()");
    // The second argument selects the end of the device, here the right one; 2 is already out of
    // range. The call fills fwdcoeffs, which the next line reads.
    Do(dev + ".calcoutputfield(3,1)");
    const Cx c = Complex(dev + ".fwdcoeffs[1]");
    // Over a length of 15 the phase is about 185.4 radians. An error of 1e-9 therefore demands an
    // effective index that agrees with the root to about 2e-11.
    EXPECT_LT(std::abs(c - Phase(15.0)), 1e-9) << c;
    EXPECT_NEAR(Number(dev + ".calcbwdpower()"), 0, 1e-12);
    EXPECT_NEAR(Number(dev + ".calcmodepower(1)"), 1, 1e-9);
    // The coefficient vectors of both ends and the source of the profile.
    SVDeviceNode* n = Last();
    EXPECT_EQ(n->fwdCoeffs.size(), n->Component()->GetRhsNmodes());
    EXPECT_TRUE(bool(n->profileSource));
}

TEST_F(DeviceNodeSlab, PositionsOfTheCrossSection)
{
    Chain(dev, {{"slab", 15.0}, {"slab", 20.0}});
    SVDeviceNode* n = Last();
    ASSERT_EQ(n->Component()->nElts(), 3);
    Do(dev + ".update()");
    // The arguments are zpos, a second value that is 3 in every row, refelt and refpt. Element 1
    // covers 0 to 15, element 2 is the joint, element 3 covers 15 to 35, and refelt 0 is the whole
    // device. With refpt 0 zpos counts forward from the start, with 1 backward from the end:
    // "10,3,3,1" is 35 - 10 = 25, "5,3,1,1" is 15 - 5 = 10, "4,3,3,0" is 15 + 4 = 19.
    const struct {
        const char* args;
        double z;  // where the forward amplitude must be taken
        const char* error;
    } rows[] = {
        {"0,3", 1e-12, nullptr},
        {"35,3", 35.0, nullptr},
        {"10,3,3,1", 25.0, nullptr},
        {"5,3,1,1", 10.0, nullptr},
        {"5,3,0,1", 30.0, nullptr},
        {"4,3,3,0", 19.0, nullptr},
        {"1,3,3", 16.0, nullptr},
        {"1,3,4", 0, "refelt out of range"},
        {"1,3,-1", 0, "refelt out of range"},
        {"1,3,0,2", 0, "refpt out of range"},
        {"35.5,3", 0, "zpos out of range: zpos = 35.5 is outside its allowed range: 0 to 35\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.args);
        // A refused position leaves the source of the last profile.
        zrerr().reset();
        // A valid profile is computed before every row, so there is a source whose survival a
        // refused call can be checked against.
        Do(dev + ".calcfieldprofile(1,3)");
        WGuide* before = n->profileSource.get();
        ASSERT_NE(before, nullptr);
        Try(dev + ".calcfieldprofile(" + r.args + ")");
        if (r.error) {
            EXPECT_STREQ(zrerr().chars(), r.error);
            EXPECT_EQ(n->profileSource.get(), before);
            continue;
        }
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_TRUE(bool(n->profileSource));
        ASSERT_GE(n->fwdCoeffs.size(), 1);
        // Coefficients are indexed from 1. The complex difference tests magnitude and phase
        // together, so a position taken from the wrong end or element fails even though the
        // magnitude is 1 everywhere.
        EXPECT_LT(std::abs(n->fwdCoeffs[1] - Phase(r.z)), 2e-6) << n->fwdCoeffs[1];
    }
    zrerr().reset();
}

TEST_F(DeviceNodeSlab, FieldAlongZ)
{
    Chain(dev, {{"slab", 15.0}});
    SVDeviceNode* n = Last();
    Do(dev + ".update()");
    // A z range beyond the device is refused, naming its length.
    EXPECT_EQ(ribtest::Refusal(cmd, dev + ".calczfield(101, 0, 30, 0, 0, 0)"),
              "calczfield: zmax = 30 is outside its allowed range: 0 to 15\n");
    Do(dev + ".calczfield(101, 0, 15, 0, 0, 0)");
    // The first dimension is the field component, the second the z sample. zFieldCalls shows that
    // the guide's field was asked for once per column.
    ASSERT_EQ(n->zField.Total.get_ubd1(), 13);
    ASSERT_EQ(n->zField.Total.get_ubd2(), 101);
    EXPECT_EQ(n->zFieldCalls, 101);
    // zmax at the end sampled just inside the device: 101 columns over 15 um, a
    // forward wave of constant size and the slab's phase.
    const Cx e0 = n->zField.Total[SV_ZS_EY][1];
    // e0 is the divisor in every comparison below, and dividing by it removes the arbitrary
    // amplitude of the mode at this point. It is a copy and so remains valid when a later sweep
    // replaces the arrays.
    ASSERT_GT(std::abs(e0), 0);
    for (int i = 1; i <= 101; ++i) {
        // Samples are 0.15 apart: i = 1 gives 0, i = 51 gives 7.5 and i = 101 gives 15 less
        // 1.5e-11, still inside the device.
        const double z = 15.0 * (1 - 1e-12) * (i - 1) / 100;
        EXPECT_LT(std::abs(n->zField.Total[SV_ZS_EY][i] / e0 - Phase(z)), 1e-6) << i;
        // Nothing reflects in a single section, so the forward part must equal the total and the
        // backward part must vanish, both measured against the size of the field.
        EXPECT_LT(std::abs(n->zField.Fwg[SV_ZS_EY][i] - n->zField.Total[SV_ZS_EY][i]), 1e-9 * std::abs(e0)) << i;
        EXPECT_LT(std::abs(n->zField.Bwg[SV_ZS_EY][i]), 1e-9 * std::abs(e0)) << i;
        // The index row reads the core's value, which shows that the point 0, 0 of this sweep
        // samples the core.
        EXPECT_NEAR(n->zField.Total[SV_ZS_REFXX][i].real(), 3.476, 1e-9) << i;
    }
    // Every published row reads.
    for (const char* row : {"ExTotal[1]", "RefZZTotal[101]", "EyFwg[50]", "Intensitybwg[2]", "RefZZBwg[101]"})
        Do(dev + ".zfieldcomp." + row);
    // A range that starts beyond the end, runs backwards, or a count
    // outside 2..100000 is refused before the sweep, the arrays untouched.
    const struct {
        const char* args;
        const char* refusal;
    } bad[] = {
        {"11, 20, 40, 0, 0, 0", "calczfield: zmin = 20 is outside its allowed range: 0 to 15\n"},
        {"11, 3.5, 0, 0, 0, 0", "calczfield: zmax = 0 is not greater than zmin = 3.5\n"},
        {"11, 0, 10, 0, 0, 9", "calczfield: direction = 9 is outside its allowed range: 0 to 2\n"},
        {"1, 0, 10, 0, 0, 0", "calczfield: nzStep = 1 is outside its allowed range: 2 to 100000\n"},
        {"0, 0, 10, 0, 0, 0", "calczfield: nzStep = 0 is outside its allowed range: 2 to 100000\n"},
        {"-5, 0, 10, 0, 0, 0", "calczfield: nzStep = -5 is outside its allowed range: 2 to 100000\n"},
        {"100001, 0, 10, 0, 0, 0", "calczfield: nzStep = 100001 is outside its allowed range: 2 to 100000\n"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.args);
        Try(dev + ".calczfield(" + b.args + ")");
        EXPECT_STREQ(zrerr().chars(), b.refusal);
        // Still 101 columns from the last good sweep, although most of the refused calls asked for
        // 11.
        EXPECT_EQ(n->zField.Total.get_ubd2(), 101);
        zrerr().reset();
    }
    // A point outside the guide's cross-section has no field to give.
    for (const char* point : {"1e300, 0", "-1, 0", "0, 1e300"}) {
        SCOPED_TRACE(point);
        Try(dev + ".calczfield(11, 0, 15, " + point + ", 0)");
        EXPECT_NE(std::string(zrerr().chars()).find("lies outside the cross-section of the "), std::string::npos)
            << zrerr().chars();
        zrerr().reset();
    }
    // The last stretch of the device: from 10 to its end, the last column
    // the field just inside the end.
    Do(dev + ".calczfield(11, 10, 15, 0, 0, 0)");
    ASSERT_EQ(n->zField.Total.get_ubd2(), 11);
    for (int i = 1; i <= 11; ++i) {
        // The same sampling with a start of 10: steps of 0.5, the first column at 10 and the last
        // just below 15. The phase is still compared with the field at z = 0, so the sweep has to
        // count z from the device's start and not from zmin.
        const double z = 10 + (15.0 * (1 - 1e-12) - 10) * (i - 1) / 10;
        EXPECT_LT(std::abs(n->zField.Total[SV_ZS_EY][i] / e0 - Phase(z)), 1e-6) << i;
    }
    zrerr().reset();
}

// ------------------------------------------------------------ commands

std::atomic<int> gDevSolves{0};
// A plain function because its address is handed over as a message payload, which leaves no room
// for captured state; the count is therefore at namespace scope. It is atomic so that a solve
// reported from another thread counts correctly.
void DevCountSolve(ZRMessage& m, Updatable*)
{
    if (m.kind == ZRMSG_EVALUATED) ++gDevSolves;
}

TEST_F(DeviceNodeSlab, CommandsAndTheirRefusals)
{
    Chain(dev, {{"slab", 15.0}});
    SVDeviceNode* n = Last();
    // Help texts as published.
    const std::string help = Do("help " + dev + ".calcmodepower");
    EXPECT_NE(help.find("(1,3,4-10,11->12,-1,-3->-5,-6,...): returns in a sum of powers in each of chosen modes"),
              std::string::npos)
        << help;
    EXPECT_NE(Do("help " + dev + ".calcfieldprofile").find("refpt,refelt default to 0,0"), std::string::npos);
    EXPECT_NE(Do("help " + dev + ".joint_method").find("0=complete,1=normal Fresnel,2=oblique Fresnel,3=special "
                                                         "complete"),
              std::string::npos);
    // A double result.
    Do(dev + ".update()");
    // Runs the published element directly, because the interpreter returns only text and would not
    // show the type of the result.
    ZRCommandElt tot = n->getPublishedElt("calctotpower", false);
    ZRCommandElt r = tot.ExecuteFn("");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(r.getType(), int(ZRCMD_DOUBLE));

    // A text in error is compared exactly. Null stands for a range that leaves the modes of the
    // right end, and "-" for one that leaves those of the left end; for these the message is built
    // from the actual mode counts.
    const struct {
        const char* command;
        const char* error;
    } refusals[] = {
        {".calcoutputfield(3)", "insufficient arguments\n"},
        {".calcoutputfield(3,2)", "refpt out of range"},
        {".calcmodepower(9)", "mode index 9 out of range\n"},
        {".calcmodepower(-9)", "mode index -9 out of range\n"},
        {".calcmodepower(\"1->9\")", nullptr},
        {".calcmodepower(\"1->2147483647\")", nullptr},
        {".calcmodepower(\"-2147483647->-1\")", "-"},
        {".calcmodepower(x)", "parse error in modepower parameters"},
        {".calcmodepower(\"1-\")", "parse error in modepower parameters"},
        {".exportgdsii(\"a.gds\",1,1,1,1,1,1)", "exportgdsii needs 8 arguments\n"},
    };
    for (const auto& f : refusals) {
        SCOPED_TRACE(f.command);
        const std::string out = Try(dev + f.command);
        if (f.error && std::string(f.error) != "-") {
            EXPECT_STREQ(zrerr().chars(), f.error);
        } else {
            // The first index past the modes of that end.
            const bool back = f.error != nullptr;
            char want[64];
            // The range is walked from its low index on the right end, so "1->9" is refused at the
            // first missing mode: 4 if there are three. The range that begins at -2147483647 must
            // also name the index next to the last mode, here -4, and not its own first number.
            std::snprintf(want, sizeof want, "mode index %d out of range\n",
                          back ? -(n->Component()->GetLhsNmodes() + 1) : n->Component()->GetRhsNmodes() + 1);
            EXPECT_STREQ(zrerr().chars(), want);
        }
    }
    zrerr().reset();
    // A non-positive wavelength is refused and the old one kept.
    for (const char* bad : {"-1", "0"}) {
        Try(dev + ".lambda = " + bad);
        EXPECT_EQ(zrerr().chars(), "lambda = " + std::string(bad) + " is outside its allowed range: 0.05 to 1000\n");
        EXPECT_DOUBLE_EQ(n->lambda.GetValue(), 1.55);
    }
    zrerr().reset();
}

TEST_F(DeviceNodeTest, WavelengthAssignmentsAnnounceOnlyChanges)
{
    const std::string d = AddDevice("dev");
    SVDeviceNode* n = Last();
    DevRecordingSection* s = new DevRecordingSection;
    n->Component()->insertSubElt(s, 1);
    // The listener is attached after the section was inserted, so its count starts with the first
    // assignment.
    DevRunEvents events;
    events.ListenTo(n->getEventNode(), 0, 0);
    Do(d + ".lambda = 0.8*2");
    EXPECT_DOUBLE_EQ(n->lambda.GetValue(), 1.6);
    EXPECT_DOUBLE_EQ(n->zidodSettings.svp.lambda.GetValue(), 1.6);
    // One assignment must cause one message and one property event, even though the solver
    // settings take the new wavelength as well.
    ASSERT_EQ(s->lambdas.size(), 1u);
    EXPECT_DOUBLE_EQ(s->lambdas[0], 1.6);
    EXPECT_EQ(events.propChanged, 1);
    Do(d + ".lambda = 0.8*2");
    // Assigning the same expression again must be silent; otherwise every repeated script line
    // would discard results that are still valid.
    EXPECT_EQ(s->lambdas.size(), 1u);
    EXPECT_EQ(events.propChanged, 1);
    Do(d + ".lambda = 1.3");
    EXPECT_EQ(s->lambdas.size(), 2u);
    EXPECT_EQ(events.propChanged, 2);
    Do(d + ".lambda = 1.3");
    EXPECT_EQ(s->lambdas.size(), 2u);
    EXPECT_EQ(events.propChanged, 2);
}

TEST_F(DeviceNodeTest, WavelengthExpressionFollowsTheProjectVariables)
{
    // The variables node comes first and so is subnode 1; the device is added after it.
    Do(kDevPrj + ".addsubnode(\"zrVariablesNode\",\"vars\")");
    const std::string vars = kDevPrj + ".subnodes[1]";
    Do(vars + ".addvariable(\"lam\")");
    Do(vars + ".setvariable(\"lam\",\"1.3\")");
    const std::string d = AddDevice("dev");
    SVDeviceNode* n = Last();
    DevRecordingSection* s = new DevRecordingSection;
    n->Component()->insertSubElt(s, 1);
    Do(d + ".lambda = lam");
    EXPECT_DOUBLE_EQ(n->lambda.GetValue(), 1.3);
    ASSERT_FALSE(s->lambdas.empty());
    // Only the variable is touched here. The device has to re-evaluate its own expression, pass
    // the value on to the solver settings and tell its sections.
    Do(vars + ".setvariable(\"lam\",\"1.45\")");
    EXPECT_DOUBLE_EQ(n->lambda.GetValue(), 1.45);
    EXPECT_DOUBLE_EQ(n->zidodSettings.svp.lambda.GetValue(), 1.45);
    ASSERT_FALSE(s->lambdas.empty());
    EXPECT_DOUBLE_EQ(s->lambdas.back(), 1.45);
    // The block keeps the variable's name and not the number 1.45, so the link survives saving.
    EXPECT_NE(Text(*n).find("\"lam\" "), std::string::npos) << Text(*n);
}

TEST_F(DeviceNodeSlab, ResetZeroKeepsModeListsResetOneSolvesAgain)
{
    Chain(dev, {{"slab", 15.0}});
    SVDeviceNode* n = Last();
    SVWGsection* s = static_cast<SVWGsection*>(n->Component()->Elt(1));
    Do(dev + ".update()");
    // The counter is attached to the section's own mode list, so that list has to exist, which
    // takes a first update.
    ASSERT_TRUE(s->OwnEVlist());
    // Counting starts after that first update, so its solve is not included. The callback is
    // registered by sending its address as a progress message to the list's generator.
    gDevSolves = 0;
    s->OwnEVlist()->generator.sendMessage("", ZRMSG_PROGRESS, reinterpret_cast<void*>(&DevCountSolve), nullptr);
    Do(dev + ".reset0()");
    Do(dev + ".update()");
    // No new solve after reset0, and the phase below is still right: the result was rebuilt from
    // the mode list that was kept.
    EXPECT_EQ(gDevSolves.load(), 0);
    Do(dev + ".calcoutputfield(3,1)");
    EXPECT_LT(std::abs(Complex(dev + ".fwdcoeffs[1]") - Phase(15.0)), 1e-9);
    Do(dev + ".reset1()");
    Do(dev + ".update()");
    EXPECT_EQ(gDevSolves.load(), 1);
    Do(dev + ".calcoutputfield(3,1)");
    EXPECT_LT(std::abs(Complex(dev + ".fwdcoeffs[1]") - Phase(15.0)), 1e-9);
}

TEST_F(DeviceNodeTest, MaterialDatabaseIsKeptOnlyWhenItLoads)
{
    const fs::path root = TempDir();
    ribtest::CopyRibMaterials(root);
    const std::string db = (root / "materials" / "silicon.mat").string();
    const std::string d = AddDevice("dev");
    SVDeviceNode* n = Last();
    DevRecordingSection* s = new DevRecordingSection;
    n->Component()->insertSubElt(s, 1);
    Do(d + ".setmaterbase(\"" + db + "\")");
    EXPECT_STREQ(n->materialName.Chars(), db.c_str());
    EXPECT_NE(Do(d + ".materbasename").find(db), std::string::npos);
    // Kept as a pointer so that later checks compare identity: after a failed or repeated load it
    // must be the very same database object, not an equal one.
    Materbase* loaded = n->Component()->GetMaterbase();
    ASSERT_NE(loaded, nullptr);
    // Remembered so that the relinking caused by clearing the database can be told from the
    // relinking done by loading it.
    const int relinks = s->relinks;
    EXPECT_GT(relinks, 0);
    // A database that cannot be loaded: name and database stay (the name
    // used to be stored first and saved although it never loaded).
    Try(d + ".setmaterbase(\"missing.mat\")");
    EXPECT_TRUE(zrerr());
    zrerr().reset();
    EXPECT_STREQ(n->materialName.Chars(), db.c_str());
    EXPECT_EQ(n->Component()->GetMaterbase(), loaded);
    EXPECT_EQ(Text(*n).find("missing.mat"), std::string::npos);
    // Loading the same one again keeps it.
    Do(d + ".setmaterbase(\"" + db + "\")");
    EXPECT_EQ(n->Component()->GetMaterbase(), loaded);
    // No argument: no database, and the element is relinked.
    Do(d + ".setmaterbase()");
    EXPECT_STREQ(n->materialName.Chars(), "");
    EXPECT_EQ(n->Component()->GetMaterbase(), nullptr);
    EXPECT_GT(s->relinks, relinks);
}

TEST_F(DeviceNodeTest, WeightedDevicesMixTheirSettings)
{
    AddDevice("a");
    SVDeviceNode* a = Last();
    AddDevice("b");
    SVDeviceNode* b = Last();
    AddDevice("c");
    SVDeviceNode* c = Last();
    a->substrateTemp = 20.0;
    a->psWidth = 4.0;
    b->psWidth = 6.0;
    a->psEtchDepth = 0.2;
    b->psEtchDepth = 0.4;
    a->lambda = 1.5;
    b->lambda = 1.6;
    // The first weight acts on the width: 4 + 0.25 * (6 - 4) = 4.5, while the etch depth and the
    // wavelength land half way at 0.3 and 1.55. b has no substrate temperature yet, and mixing a
    // defined value with an undefined one leaves the result undefined.
    c->SetToWeighted(*a, *b, WeightType(0.25, 0.5, 0.5));
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_TRUE(c->substrateTemp.IsUndefined());
    EXPECT_DOUBLE_EQ(c->psWidth.GetValue(), 4.5);
    EXPECT_DOUBLE_EQ(c->psEtchDepth.GetValue(), 0.3);
    EXPECT_DOUBLE_EQ(c->lambda.GetValue(), 1.55);
    b->substrateTemp = 30.0;
    c->SetToWeighted(*a, *b, WeightType(0.5, 0.5, 0.25));
    // Here only the third weight is 0.25, and the temperature follows it: 20 + 0.25 * (30 - 20) =
    // 22.5.
    EXPECT_DOUBLE_EQ(c->substrateTemp.GetValue(), 22.5);
    // Walls cannot be mixed. The top of a is still the magnetic default, so one metal top in b is
    // enough to refuse the whole operation.
    b->topBC.type = WGBC_METAL;
    c->SetToWeighted(*a, *b, WeightType(0.5, 0.5, 0.5));
    EXPECT_STREQ(zrerr().chars(), "incompatible boundary contitions\n");
    zrerr().reset();
}

TEST_F(DeviceNodeTest, CopiedDeviceTakesElementOptionsAndWavelength)
{
    Guide("air", 1.0, 1.0);
    Guide("glass", 1.5, 1.0);
    const std::string d = AddDevice("a");
    SVDeviceNode* a = Last();
    Chain(d, {{"air", 1.0}, {"glass", 0.25}, {"air", 1.0}});
    Do(d + ".lambda = 1.2");
    Do(d + ".subtemp = 40");
    Do(d + ".joint_normalise = 1");
    Do(d + ".prop_enablemodesharing = 0");
    Do(d + ".rhsbc.type = 2");
    AddDevice("b");
    SVDeviceNode* b = Last();
    // DEEP makes b receive elements of its own. The checks below confirm it: five elements, but
    // another component and another first section than in a, with b as the owner.
    zrNodeObjCopyList list(zrNodeObjCopyList::DEEP);
    b->CopyFrom(*a, list, b->GetNameSpace());
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_NE(b->Component(), a->Component());
    EXPECT_EQ(b->Component()->nElts(), 5);
    EXPECT_EQ(b->Component()->getOwner(), b);
    EXPECT_NE(b->Component()->Elt(1), a->Component()->Elt(1));
    EXPECT_DOUBLE_EQ(b->lambda.GetValue(), 1.2);
    EXPECT_DOUBLE_EQ(b->substrateTemp.GetValue(), 40);
    EXPECT_EQ(b->jointNormalise.GetValue(), 1);
    EXPECT_EQ(b->enModeSharing, 0);
    EXPECT_EQ(b->rhsBC.type.GetValue(), 2);
    // The copy runs by itself to the etalon's transmission.
    const std::string c = kDevPrj + ".subnodes[" + std::to_string(Project()->getNodes().size()) + "]";
    Do(c + ".update()");
    // Phase 2 pi * 1.5 * 0.25 / 1.2 = 0.625 pi, squared sine 0.8536, so T = 1/1.148186 = 0.8709.
    // The default wavelength would give another value, so this also shows that the copied
    // wavelength is used.
    EXPECT_NEAR(Number(c + ".calcmodepower(1)"), DevAiry(1.0, 1.5, 0.25, 1.2), 1e-6);
}

TEST_F(DeviceNodeTest, ProjectWithADeviceSavesAndOpensUnchanged)
{
    Guide("air", 1.0, 1.0);
    Guide("glass", 1.5, 1.0);
    const std::string d = AddDevice("dev");
    Do(d + ".lambda = 1");
    Do(d + ".subtemp = 21.5");
    Do(d + ".joint_method = 0");
    // Not the default, so the input block has something to carry through the file.
    Do(d + ".lhsinput.inputtype = 2");
    Chain(d, {{"air", 1.0}, {"glass", 0.25}, {"air", 1.0}});
    const fs::path root = TempDir();
    const fs::path one = root / "one.prj", two = root / "two.prj";
    zrProject* p = dynamic_cast<zrProject*>(Project());
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->SaveToFile(one.c_str())) << zrerr().chars();
    // Ends the life of p and of every node below it; from here on the project is reached only
    // through q.
    manager.ProjectCloseAll();
    ASSERT_TRUE(manager.ProjectOpen(one.c_str(), "")) << zrerr().chars();
    ASSERT_EQ(manager.getNodes().size(), 1);
    zrProject* q = dynamic_cast<zrProject*>(manager.getNodes()[1]);
    ASSERT_NE(q, nullptr);
    // Nodes come back in their saved order: the two guides first, the device third.
    SVDeviceNode* back = dynamic_cast<SVDeviceNode*>(q->getNodes()[3]);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Component()->nElts(), 5);
    ASSERT_TRUE(q->SaveToFile(two.c_str())) << zrerr().chars();
    // Everything but the save time.
    const auto body = [](const fs::path& f) {
        std::string out;
        // The line with the save time differs between two saves of the same project and is left
        // out; all other lines must match exactly.
        for (const std::string& l : ribtest::ReadLines(f))
            if (l.find("// savedate") == std::string::npos) out += l + "\n";
        return out;
    };
    const std::string a = body(one), b = body(two);
    EXPECT_NE(a.find("begin <SVdeviceNode(1.4)> \"dev\""), std::string::npos) << a;
    EXPECT_EQ(a, b);
    // The reopened device, lit in its first mode again, runs to the
    // etalon's transmission.
    Do("app.subnodes[1].subnodes[3].lhsinput.inputtype = 1");
    Do("app.subnodes[1].subnodes[3].update()");
    // At this length the phase is 0.75 pi and the squared sine 0.5, so the transmission is
    // 1/1.086806 = 0.9201.
    EXPECT_NEAR(Number("app.subnodes[1].subnodes[3].calcmodepower(1)"), DevAiry(1.0, 1.5, 0.25, 1.0), 1e-6);
}

}  // namespace
