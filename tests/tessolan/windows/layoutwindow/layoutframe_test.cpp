// The layout window as the program opens it for a layout node of
// examples/waveguides/u_slab3.prj: its geometry answers, the options and
// advanced options dialogs, the XY field command, the snap switch shared
// with the shape windows, the shape commands of its canvas and the
// material database argument.
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/radiobox.h>
#include <wx/splitter.h>
#include <wx/toolbar.h>

#include "layoutwin_support.h"
#include "tessolan/devices/svlayoutnode.h"
#include "tessolan/propagation/svlayout.h"
#include "tessolan/windows/svfieldviewdlg.h"
#include "tessolan/windows/svlayoutcanvas.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/materials/zrmaterbase.h"

namespace {

using namespace lw;

void PickRadio(wxWindow* d, const char* name, int i)
{
    auto* r = dynamic_cast<wxRadioBox*>(Find(d, name));
    ASSERT_NE(r, nullptr) << name;
    r->SetSelection(i);
    wxCommandEvent e(wxEVT_RADIOBOX, r->GetId());
    e.SetEventObject(r);
    e.SetInt(i);
    r->GetEventHandler()->ProcessEvent(e);
}

class LayoutWindow : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        OpenProject("u_slab3.prj");
        const int before = manager->getNodes()[1]->getNodes().size();
        Cmd("app.subnodes[1].addsubnode(\"SVLayoutNode\",\"lay\")");
        lay = "app.subnodes[1].subnodes[" + std::to_string(before + 1) + "]";
        Cmd(lay + ".cdev.width = 20");
        Cmd(lay + ".cdev.height = 4");
        Cmd(lay + ".cdev.insertshape(1,\"rectangle\",10,0)");
        Cmd(lay + ".cdev.shapes[1].width = 20");
        Cmd(lay + ".cdev.shapes[1].height = 4");
        Cmd(lay + ".cdev.insertshape(1,\"rectangle\",5,0)");
        Cmd(lay + ".cdev.shapes[1].width = 10");
        Cmd(lay + ".cdev.shapes[1].height = 1");
        for (const char* c : {"11", "22", "33"}) Cmd(lay + ".cdev.shapes[1].nr" + c + " = 1.6");
        Cmd(lay + ".svp.lambda = 1.55");
        Cmd(lay + ".mlp.nx = 20");
        Cmd(lay + ".mlp.maxnmodes = 2");
    }
    SVLayoutNode* Node()
    {
        auto& nodes = manager->getNodes()[1]->getNodes();
        return dynamic_cast<SVLayoutNode*>(nodes[nodes.size()]);
    }
    SVLayoutFrame* Open() { return OpenFrame<SVLayoutFrame>(lay, Node()); }
    std::vector<std::string> LinesWith(const std::string& what)
    {
        std::vector<std::string> out;
        for (const std::string& l : TakeLog())
            if (l.find(what) != std::string::npos) out.push_back(l);
        return out;
    }
    std::string lay;
};

TEST_F(LayoutWindow, OpensWithItsCanvasAndAnswersTheGeometry)
{
    SVLayoutFrame* f = Open();
    ASSERT_NE(f, nullptr) << "a layout node opens the layout window";
    SVLayoutCanvas* c = f->getCanvas();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(f->getMainCanvas(), c);
    EXPECT_EQ(f->getSplitter()->GetWindow2(), c);
    ASSERT_NE(f->GetMenuBar(), nullptr);
    EXPECT_EQ(f->GetMenuBar()->GetMenuCount(), 5u);
    // Four own tools and the ten of the section frame.
    EXPECT_EQ(f->GetToolBar()->GetToolsCount(), 14u);
    const RectT<double> plan = c->getBounds();
    EXPECT_EQ(plan.x1, 0);
    EXPECT_EQ(plan.x2, 20);
    EXPECT_EQ(plan.y1, 2);
    EXPECT_EQ(plan.y2, -2);
    // A 2-D layout's side view is one unit deep whatever its depth.
    f->getLayout()->depth = 7.0;
    f->orientation = 2;
    EXPECT_EQ(c->getBounds().y1, 0.5);
    EXPECT_EQ(c->getBounds().y2, -0.5);
    f->getLayout()->is2Dmode = false;
    EXPECT_EQ(c->getBounds().y1, 3.5);
    f->getLayout()->is2Dmode = true;
    f->orientation = 1;

    // The sections of the discretised layout: the core stops at z = 10.
    f->getLayout()->Structure().Update(nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    const int n = f->getLayout()->nSubElts();
    ASSERT_GE(n, 2);
    EXPECT_EQ(c->getCoord(1), 0);
    EXPECT_NEAR(c->getCoord(n + 1), 20, 1e-12) << "the total length";
    SVelement* e = nullptr;
    int index = 0, code = 0;
    c->LocateZ(c->getCoord(2), e, index, code);
    EXPECT_EQ(index, 1) << "a boundary belongs to the section on its left";
    EXPECT_EQ(code, 1);
    EXPECT_EQ(e, f->getLayout()->SubElt(1));
    c->LocateZ(-1, e, index, code);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(code, 2);
    c->LocateZ(25, e, index, code);
    EXPECT_EQ(index, n + 1);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(e, f->getLayout());
    EXPECT_GE(GrabWindow(c, "layoutframe.png"), 3) << "the layout window shows nothing";
}

TEST_F(LayoutWindow, ShapeCommandsAddressTheNodesCdev)
{
    SVLayoutFrame* f = Open();
    ASSERT_NE(f, nullptr);
    SVLayoutCanvas* c = f->getCanvas();
    c->setMenuPoint(PointT<double>(15, 1));
    wxCommandEvent e(wxEVT_MENU, MWGID_ADDRECTANGLE);
    c->GetEventHandler()->ProcessEvent(e);
    Pump();
    const std::vector<std::string> lines = LinesWith(".insertshape(");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(f->NodeName() + ".cdev.insertshape(1,rectangle,", 0), 0u) << lines[0];
    EXPECT_EQ(f->getLayout()->shapeGuide.nShapes(), 3);
}

TEST_F(LayoutWindow, OptionsRangeAndPolarisation)
{
    SVLayoutFrame* f = Open();
    ASSERT_NE(f, nullptr);
    wgZidodParms& mlp = f->getLayout()->settings.mlp;
    mlp.evstart = 3.0;
    mlp.evend = 2.0;
    mlp.mintefrac = 60;
    mlp.maxtefrac = 100;
    std::string shownStart, shownEnd;
    // TE-like shown and kept: nothing changes.
    RunAnswered([&] { PostMenu(f, SVLID_OPTIONS); },
                [&](wxDialog* d) {
                    EXPECT_EQ(std::string(d->GetTitle().utf8_str()), "SORVANTE Layout Options");
                    shownStart = TextOf(d, "IDC_XSTART");
                    TypeIn(d, "IDC_XSTART", "");
                    TypeIn(d, "IDC_XEND", "");
                    Click(d, "IDOK");
                });
    EXPECT_EQ(shownStart, "3");
    EXPECT_EQ(mlp.evstart.GetValue(), 1.0e50);
    EXPECT_EQ(mlp.evend.GetValue(), -1.0e50);
    EXPECT_EQ(mlp.mintefrac.GetValue(), 60);
    EXPECT_EQ(mlp.maxtefrac.GetValue(), 100);
    RunAnswered([&] { PostMenu(f, SVLID_OPTIONS); },
                [&](wxDialog* d) {
                    shownStart = TextOf(d, "IDC_XSTART");
                    shownEnd = TextOf(d, "IDC_XEND");
                    PickRadio(d, "IDC_POLN", 1);
                    Click(d, "IDOK");
                });
    EXPECT_EQ(shownStart, "") << "an open range shows empty";
    EXPECT_EQ(shownEnd, "");
    EXPECT_EQ(mlp.mintefrac.GetValue(), 0) << "TM-like";
    EXPECT_EQ(mlp.maxtefrac.GetValue(), 0);
    // Cancel keeps everything.
    RunAnswered([&] { PostMenu(f, SVLID_OPTIONS); },
                [&](wxDialog* d) {
                    TypeIn(d, "IDC_XSTART", "9");
                    PickRadio(d, "IDC_POLN", 0);
                    Click(d, "IDCANCEL");
                });
    EXPECT_EQ(mlp.evstart.GetValue(), 1.0e50);
    EXPECT_EQ(mlp.maxtefrac.GetValue(), 0);
}

TEST_F(LayoutWindow, AdvancedOptionsEnableTheDepthAtOnce)
{
    SVLayoutFrame* f = Open();
    ASSERT_NE(f, nullptr);
    bool before = true, after = false;
    RunAnswered([&] { PostMenu(f, SVLID_ADVANCED); },
                [&](wxDialog* d) {
                    EXPECT_EQ(std::string(d->GetTitle().utf8_str()), "Advanced Opts");
                    before = Find(d, "IDC_DEPTH")->IsEnabled();
                    PickRadio(d, "IDC_IS2DMODE", 1);
                    after = Find(d, "IDC_DEPTH")->IsEnabled();
                    TypeIn(d, "IDC_DEPTH", "2.5");
                    Click(d, "IDOK");
                });
    EXPECT_FALSE(before) << "a 2-D layout has no depth to edit";
    EXPECT_TRUE(after) << "3D enables the depth before OK";
    EXPECT_EQ(LinesWith("is2dmode"), std::vector<std::string>{f->NodeName() + ".cdev.is2dmode=0"});
    EXPECT_FALSE(f->getLayout()->is2Dmode);
    EXPECT_EQ(f->getLayout()->depth.GetValue(), 2.5);
}

TEST_F(LayoutWindow, XYFieldCommands)
{
    SVLayoutFrame* f = Open();
    ASSERT_NE(f, nullptr);
    struct Case {
        double z;
        const char* args;
    };
    for (const Case& k : {Case{0, "(1e-10,0,0)"}, Case{25, "(1e-10,0,1)"}, Case{7.5, "(7.5,0,0)"}}) {
        GetLayoutXYFieldState() = LayoutXYFieldState();
        // After the command the profile viewer shows its result.
        RunAnsweredAll([&] { f->ShowXYProfile(k.z); },
                       {[&](wxDialog* d) { Click(d, "IDOK"); }, [&](wxDialog* d) { d->EndModal(wxID_CANCEL); }});
        zrerr().reset();
        EXPECT_EQ(LinesWith("calcfieldprofile"),
                  std::vector<std::string>{f->NodeName() + ".calcfieldprofile" + k.args})
            << "z = " << k.z;
    }
    // z = -1 (no position chosen): "start of element" at offset 0.
    GetLayoutXYFieldState() = LayoutXYFieldState();
    GetLayoutXYFieldState().offset = 5;
    std::string offset;
    RunAnswered([&] { f->ShowXYProfile(-1); },
                [&](wxDialog* d) {
                    offset = TextOf(d, "IDC_OFFSETPOS");
                    Click(d, "IDCANCEL");
                });
    EXPECT_EQ(offset, "0");
    EXPECT_EQ(GetLayoutXYFieldState().refPoint, 0);
}

// The XY field's "field vectors..." form in the layout window: the forward
// and backward mode coefficients at a position, listed by the vectors
// dialog.  Along the uniform stretch of the core (0 to 10 um) nothing is
// lost: every mode keeps its forward and its backward power, so the net
// power carried along z is the same at two positions there.
TEST_F(LayoutWindow, XYFieldVectorsCarryTheSameNetPower)
{
    SVLayoutFrame* f = Open();
    ASSERT_NE(f, nullptr);
    auto power = [](const std::vector<std::string>& lines) {
        double sum = 0;
        for (const std::string& l : lines) {
            int i = 0;
            double p = 0, phase = 0;
            EXPECT_EQ(std::sscanf(l.c_str(), "%d %lf %lf", &i, &p, &phase), 3) << l;
            sum += p;
        }
        return sum;
    };
    auto lines = [](wxWindow* panel) {
        std::vector<std::string> out;
        if (auto* lb = wxDynamicCast(Find(panel, "IDC_DATALIST"), wxListBox))
            for (unsigned i = 0; i < lb->GetCount(); ++i) out.push_back(std::string(lb->GetString(i).utf8_str()));
        return out;
    };
    std::vector<double> net;
    std::vector<std::vector<std::string>> perMode;
    for (const char* z : {"2.5", "7.5"}) {
        GetLayoutXYFieldState() = LayoutXYFieldState();
        std::vector<std::string> fwd, bwd;
        const int answered = RunAnsweredAll([&] { f->ShowXYProfile(-1); },
                                            {[&](wxDialog* d) {
                                                 Select(d, "IDC_FIELDPART", 3);
                                                 TypeIn(d, "IDC_OFFSETPOS", z);
                                                 Click(d, "IDOK");
                                             },
                                             [&](wxDialog* d) {
                                                 auto* v = dynamic_cast<OutputVecDlg*>(d);
                                                 if (v) {
                                                     fwd = lines(v->forwardPanel);
                                                     auto* dir = wxDynamicCast(Find(d, "IDC_DATALIST"),
                                                                               wxRadioBox);
                                                     if (dir) {
                                                         dir->SetSelection(1);
                                                         wxCommandEvent e(wxEVT_RADIOBOX, dir->GetId());
                                                         e.SetEventObject(dir);
                                                         e.SetInt(1);
                                                         dir->GetEventHandler()->ProcessEvent(e);
                                                     }
                                                     bwd = lines(v->backwardPanel);
                                                 }
                                                 Click(d, "IDOK");
                                             }});
        EXPECT_EQ(answered, 2) << "z = " << z << ": the vectors dialog did not open";
        EXPECT_EQ(LinesWith("calcfieldprofile"),
                  std::vector<std::string>{f->NodeName() + ".calcfieldprofile(" + z + ",3,0)"});
        ASSERT_FALSE(fwd.empty()) << z;
        EXPECT_EQ(fwd.size(), size_t(Node()->fwdCoeffs.size()));
        net.push_back(power(fwd) - power(bwd));
        perMode.push_back(fwd);
        zrerr().reset();
    }
    ASSERT_EQ(net.size(), 2u);
    EXPECT_GT(net[0], 0.5) << "the input's power flows forward";
    EXPECT_NEAR(net[1], net[0], 1e-5);
    ASSERT_EQ(perMode[0].size(), perMode[1].size());
    for (size_t i = 0; i < perMode[0].size(); ++i) {
        double p0 = 0, p1 = 0, ph = 0;
        int k = 0;
        ASSERT_EQ(std::sscanf(perMode[0][i].c_str(), "%d %lf %lf", &k, &p0, &ph), 3);
        ASSERT_EQ(std::sscanf(perMode[1][i].c_str(), "%d %lf %lf", &k, &p1, &ph), 3);
        EXPECT_NEAR(p1, p0, 1e-5) << "mode " << k;
    }
}

TEST_F(LayoutWindow, SnapSwitchIsSharedAndMaterialArgumentIsQuoted)
{
    SVLayoutFrame* f = Open();
    ASSERT_NE(f, nullptr);
    const bool was = MwgCanvas::snapToGrid;
    PostMenu(f, SVLID_SNAP);
    EXPECT_EQ(MwgCanvas::snapToGrid, !was) << "the shape windows drag by the same switch";
    PostMenu(f, SVLID_SNAP);
    EXPECT_EQ(MwgCanvas::snapToGrid, was);

    const std::string project = (fs::path(ZR_SOURCE_DIR) / "examples" / "waveguides").string();
    EXPECT_EQ(f->MaterialArgument(project + "/my.mat"), "\"my.mat\"") << "in the project's folder: the name";
    char saved[sizeof materbaseDir];
    std::snprintf(saved, sizeof saved, "%s", materbaseDir);
    std::snprintf(materbaseDir, sizeof materbaseDir, "%s", sPathOnly(ZRString("/opt/mats/x.mat")).Chars());
    EXPECT_EQ(f->MaterialArgument("/opt/mats/si.mat"), "\"si.mat\"") << "in the material folder: the name";
    std::snprintf(materbaseDir, sizeof materbaseDir, "%s", saved);
    // Elsewhere the full path, quoted so that a quote cannot end it.
    EXPECT_EQ(f->MaterialArgument("/tmp/a\");app.quit(\".mat"), "\"/tmp/a\\\");app.quit(\\\".mat\"");
}

}  // namespace
