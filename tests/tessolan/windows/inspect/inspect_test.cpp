// The mode inspection dialogs driven through their controls: the mode data
// of an analytic slab mode against its closed forms, the display rules of
// the texts, the field plots, and the mode files written and opened again.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "../../fmm/fmmtest_guides.h"
#include "inspect_support.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/fmm/fmmengine.h"
#include "tessolan/shell/tsapp.h"
#include "tessolan/shell/tssettings.h"
#include "tessolan/shell/tsutils.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/windows/inspect/wginspect.h"
#include "zrcore/app/zrmainframe.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/dialogs/zrpropcellhandlers.h"
#include "zrcore/zentavis/zvvector.h"
#include "zrcore/zentavis/zvwindows.h"

namespace {

using namespace insptest;
using cx = std::complex<double>;

// ---- guide U: three identical slices 0.2 um wide of 2 um n 1.444, a
// 0.22 um core of n 3.476 (counted for the confinement factors) and 2 um
// n 1.444, metal walls, at 1.55 um.
constexpr double kNClad = 1.444, kNCore = 3.476, kCoreD = 0.22, kWidth = 0.6, kLam = 1.55;

std::unique_ptr<RWGuide> GuideU()
{
    std::unique_ptr<RWGuide> g(new RWGuide);
    for (int s = 1; s <= 3; ++s) {
        zrRefPtr<wgSlabWG> slab(new wgSlabWG);
        const double n[3] = {kNClad, kNCore, kNClad}, d[3] = {2.0, kCoreD, 2.0};
        for (int l = 0; l < 3; ++l) {
            wgLayer w;
            w.size = d[l];
            w.nr = zrParameter<double>(n[l]);
            w.cfseg = l == 1 ? 1 : 0;
            slab->AppendLayer(w);
        }
        g->InsertSlice(s, slab.get());
        g->SetSliceWidth(s, zrParameter<double>(0.2));
    }
    g->lhsbc.type = g->rhsbc.type = g->botbc.type = g->topbc.type = WGBC_METAL;
    return g;
}

// The TE0 mode of the symmetric slab in closed form: n_eff from
// kappa tan(kappa d / 2) = gamma, and the integrals of E = cos(kappa y) in
// the core, cos(kappa d/2) exp(-gamma (|y| - d/2)) outside (the walls 2 um
// away hold e^-40 of the field).
struct SlabTE0 {
    double neff = 0, gamma = 0, aeff = 0, confac = 0;
    SlabTE0()
    {
        const double k0 = 2 * M_PI / kLam;
        auto f = [&](double n) {
            const double ka = k0 * std::sqrt(kNCore * kNCore - n * n), ga = k0 * std::sqrt(n * n - kNClad * kNClad);
            return ka * std::tan(ka * kCoreD / 2) - ga;
        };
        double a = 2.5, b = 3.2;
        for (int i = 0; i < 200; ++i) {
            const double m = (a + b) / 2;
            (f(a) * f(m) <= 0 ? b : a) = m;
        }
        neff = (a + b) / 2;
        const double ka = k0 * std::sqrt(kNCore * kNCore - neff * neff),
                     ga = k0 * std::sqrt(neff * neff - kNClad * kNClad), c = std::cos(ka * kCoreD / 2);
        const double core2 = kCoreD / 2 + std::sin(ka * kCoreD) / (2 * ka), clad2 = c * c / ga;
        const double e4 = 3 * kCoreD / 8 + std::sin(ka * kCoreD) / (2 * ka) + std::sin(2 * ka * kCoreD) / (16 * ka) +
                          c * c * c * c / (2 * ga);
        gamma = core2 / (core2 + clad2);
        confac = kNCore * gamma / neff;
        aeff = kWidth * (core2 + clad2) * (core2 + clad2) / e4;
    }
};

// The fundamental mode of guide U found by the engine's own search.
struct SolvedU {
    std::unique_ptr<RWGuide> guide = GuideU();
    std::unique_ptr<rFMMEngine> engine;
    wgEval mode;
    SolvedU()
    {
        zrerr().reset();
        engine.reset(new rFMMEngine(guide.get()));
        engine->SetCalcParms(fmmtest::Parms("V2 10 0 1"), nullptr);
        engine->UpdateEngine();
        wgZidodParms zp;
        zp.maxnmodes = 1;
        Found().clear();
        engine->FindModes(zp, nullptr, Keep, nullptr);
        EXPECT_EQ(zrerr(), 0) << zrerr().chars(true);
        if (!Found().empty()) mode = Found()[0];
    }
    static std::vector<wgEval>& Found()
    {
        static std::vector<wgEval> found;
        return found;
    }
    static bool Keep(const wgEval& m, int, wgBasisSetContext*)
    {
        Found().push_back(m);
        return true;
    }
};

std::string Text(wxWindow* d, const char* name)
{
    wxWindow* w = d->FindWindow(wxXmlResource::GetXRCID(name));
    if (auto* t = wxDynamicCast(w, wxTextCtrl)) return std::string(t->GetValue().utf8_str());
    return "<no " + std::string(name) + ">";
}

void Check(wxWindow* d, const char* name, bool on)
{
    auto* c = wxDynamicCast(d->FindWindow(wxXmlResource::GetXRCID(name)), wxCheckBox);
    ASSERT_NE(c, nullptr) << name;
    c->SetValue(on);
}

// A dialog on its own for the display rules: the mode data it shows are
// put in directly.
class ShownC : public CInspectDlg {
public:
    using CInspectDlg::CInspectDlg;
    void ShowData(const wgModeData& m)
    {
        modeData.CopyValues(m);
        SetData();
    }
};

class Inspect : public insptest::DialogTest {
protected:
    ModeFinderSettings settings;
};

// ---- mode data of guide U's fundamental against the slab's closed forms

TEST_F(Inspect, ModeDataOfTheSlabModeMatchTheClosedForms)
{
    SolvedU u;
    ASSERT_GT(u.mode.solverParms.solvid, 0);
    const SlabTE0 te0;
    ASSERT_NEAR(te0.neff, 2.847782243446, 1e-11);
    auto* d = Open(new RInspectDlg(Main(), &settings, u.mode, u.engine.get()));
    char want[100];
    std::snprintf(want, sizeof want, "(%.10g , %.8g)", te0.neff, 0.0);
    EXPECT_EQ(Text(d, "IDC_NEFF"), want);
    EXPECT_EQ(Text(d, "IDC_TEFRAC"), "? ");
    EXPECT_EQ(Text(d, "IDC_CONFAC"), "");

    struct Want {
        const char* control;
        double value;
    };
    const Want wants[] = {{"IDC_CONFAC", te0.confac}, {"IDC_FILLFAC", te0.gamma}, {"IDC_EFFCAREA", te0.aeff}};
    double err[2][3] = {};
    const char* ny[2] = {"200", "400"};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(std::string("20 x ") + ny[run]);
        SetText(d, "IDC_NXGRID", "20");
        SetText(d, "IDC_NYGRID", ny[run]);
        insp::Click(d, "IDC_CALCOVERLAPS");
        EXPECT_TRUE(insp::Boxes().empty()) << insp::Box(0);
        EXPECT_EQ(Text(d, "IDC_TEFRAC"), "100%");
        EXPECT_EQ(Text(d, "IDC_OVALPHA"), "0");
        const wgModeData& md = d->DisplayedModeData();
        char text[100];
        std::snprintf(text, sizeof text, "%.7g", md.gammaE);
        EXPECT_EQ(Text(d, "IDC_CONFAC"), text) << "the text is the engine's value";
        for (int k = 0; k < 3; ++k) {
            const double got = std::stod(Text(d, wants[k].control));
            err[run][k] = std::fabs(got / wants[k].value - 1);
            if (run == 1) {
                EXPECT_LT(err[run][k], 2e-3) << wants[k].control << " " << got << " want " << wants[k].value;
            }
        }
    }
    for (int k = 0; k < 3; ++k)
        EXPECT_LE(err[1][k], 0.5 * err[0][k] + 1e-6) << wants[k].control << ": the error falls with the grid";
    // The range texts left empty take the guide's extent.
    EXPECT_DOUBLE_EQ(d->Grid().xmin, 0.0);
    EXPECT_NEAR(d->Grid().xmax, kWidth, 1e-12);
    EXPECT_NEAR(d->Grid().ymax, 4.22, 1e-12);
    EXPECT_EQ(d->Grid().ny, 400);
}

// ---- plot range texts

// A range text that is one finite number sets its extent; any other text
// (a number with a unit, nan, inf, an overflow) counts as empty and takes
// the guide's extent, so that no plot is asked for on a grid of no size.
TEST_F(Inspect, RangeTextsThatAreNoFiniteNumberTakeTheGuidesExtent)
{
    SolvedU u;
    ASSERT_GT(u.mode.solverParms.solvid, 0);
    auto* d = Open(new RInspectDlg(Main(), &settings, u.mode, u.engine.get()));
    struct Case {
        const char* text;
        double xmax;
    };
    const Case cases[] = {{"", kWidth},    {"0.5", 0.5},    {" 0.25 ", 0.25}, {"2um", kWidth},
                          {"nan", kWidth}, {"inf", kWidth}, {"-inf", kWidth}, {"1e999", kWidth}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        SetText(d, "IDC_XMAX", c.text);
        d->GetData();
        EXPECT_NEAR(d->Grid().xmax, c.xmax, 1e-12);
        EXPECT_NEAR(settings.plotRange[1], c.xmax, 1e-12);
    }
    EXPECT_TRUE(insp::Boxes().empty()) << insp::Box(0);
}

// ---- display rules

TEST_F(Inspect, DisplayRulesOfTheTexts)
{
    wgEval m;
    m.solverParms.lambda = kLam;
    m.beta2 = cx(10, 1e-12) * cx(10, 1e-12);
    // A complex engine: the side loss is never shown.
    std::unique_ptr<RWGuide> g = GuideU();
    fmmtest::EnsureComplexRegistered();
    cFMMEngine ce(g.get());
    auto* d = Open(new ShownC(Main(), &settings, m, &ce));
    EXPECT_EQ(Text(d, "IDC_BETA"), "(10 , 0)");
    EXPECT_EQ(Text(d, "IDC_TEFRAC"), "? ");
    wgModeData md;
    md.tefrac = 87;
    md.sideploss = 1e-4;
    md.alpha = 2e-4;
    md.gammaE = 0.5;
    md.mask = wgMD_SIDEPLOSS | wgMD_ALPHA | wgMD_GAMMAE;
    d->ShowData(md);
    EXPECT_EQ(Text(d, "IDC_TEFRAC"), "87%");
    EXPECT_EQ(Text(d, "IDC_SIDEPLOSS"), "");
    EXPECT_EQ(Text(d, "IDC_OVALPHA"), "2");
    EXPECT_EQ(Text(d, "IDC_CONFAC"), "0.5");
    EXPECT_EQ(Text(d, "IDC_FILLFAC"), "") << "a clear bit leaves its text empty";

    // A purely imaginary propagation constant keeps its imaginary part.
    wgEval im;
    im.solverParms.lambda = kLam;
    im.beta2 = cx(-4, 0);
    auto* d2 = Open(new ShownC(Main(), &settings, im, nullptr));
    EXPECT_EQ(Text(d2, "IDC_BETA"), "(0 , 2)");

    // Pz has no complex part.
    Select(d, "IDC_SELFIELD", 6);
    wxWindow* part = d->FindWindow(wxXmlResource::GetXRCID("IDC_COMPLEXPART"));
    ASSERT_NE(part, nullptr);
    EXPECT_FALSE(part->IsEnabled());
    Select(d, "IDC_SELFIELD", 0);
    EXPECT_TRUE(part->IsEnabled());
}

TEST_F(Inspect, NoEngineAndNoGuideAreRefused)
{
    wgEval m;
    m.solverParms.lambda = kLam;
    m.beta2 = 4;
    // The complex dialog without an engine refuses to build, as the real one.
    auto* d = Open(new CInspectDlg(Main(), &settings, m, nullptr));
    settings.plot2DType = 1;
    insp::Click(d, "IDC_PLOT2D");
    ASSERT_EQ(insp::Boxes().size(), 1u);
    EXPECT_NE(insp::Box(0).find("CInspectDlg::BuildProfile"), std::string::npos) << insp::Box(0);
    EXPECT_TRUE(ChildrenOf<Zentavis>(d).empty());
    insp::ClearBoxes();
    insp::Click(d, "IDC_CALCOVERLAPS");
    ASSERT_EQ(insp::Boxes().size(), 1u);
    EXPECT_EQ(insp::Box(0), "Sorry - I don't know which waveguide this profile came from\n");
}

// ---- plots

TEST_F(Inspect, PlotKindsParentsAndSchemes)
{
    SolvedU u;
    ASSERT_GT(u.mode.solverParms.solvid, 0);
    auto* d = Open(new CInspectDlg(Main(), &settings, u.mode, u.engine.get()));
    SetText(d, "IDC_NXGRID", "30");
    SetText(d, "IDC_NYGRID", "60");

    settings.plot2DType = 3;
    insp::Click(d, "IDC_PLOT2D");
    insp::Pump();
    EXPECT_TRUE(d->GetChildren().size() > 0);
    EXPECT_TRUE(ChildrenOf<zvFrame>(d).empty()) << "kind 3 draws nothing";

    // real(Ex): the bipolar scheme over a symmetric colour axis.
    settings.plot2DType = 1;
    Select(d, "IDC_SELFIELD", 0);
    Select(d, "IDC_COMPLEXPART", 2);
    insp::Click(d, "IDC_PLOT2D");
    insp::Pump();
    EXPECT_TRUE(insp::Boxes().empty()) << insp::Box(0);
    std::vector<Zentavis*> maps = ChildrenOf<Zentavis>(d);
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(std::string(maps[0]->GetTitle().utf8_str()), "RWG Mode - real(Ex)");
    EXPECT_EQ(maps[0]->GetMapscheme(), tsSettings.mapSchemeBipolar);
    EXPECT_TRUE(maps[0]->axis[2].defined);
    EXPECT_GT(maps[0]->axis[2].max, 0);
    EXPECT_DOUBLE_EQ(maps[0]->axis[2].min, -maps[0]->axis[2].max);
    EXPECT_GT(insp::Screenshot(maps[0], "colourmap_realEx.png"), 2);
    // The map has its axes drawn, titled with their units.
    for (int i : {0, 1}) {
        EXPECT_STREQ(maps[0]->axis[i].title, i == 0 ? "x axis/\\mm" : "y axis/\\mm");
        EXPECT_EQ(maps[0]->axis[i].pending, 0) << "axis " << i << " left undrawn";
    }

    // abs Pz: the intensity scheme; keepPlots 0 closed the first chart.
    Select(d, "IDC_SELFIELD", 6);
    Select(d, "IDC_COMPLEXPART", 0);
    insp::Click(d, "IDC_PLOT2D");
    insp::Pump();
    maps = ChildrenOf<Zentavis>(d);
    ASSERT_EQ(maps.size(), 1u) << "the previous chart is closed";
    EXPECT_EQ(std::string(maps[0]->GetTitle().utf8_str()), "RWG Mode - Pz");
    EXPECT_EQ(maps[0]->GetMapscheme(), tsSettings.mapScheme);
    EXPECT_FALSE(maps[0]->axis[2].defined);

    // Contours and the 3-D and section views.
    settings.plot2DType = 0;
    Select(d, "IDC_SELFIELD", 0);
    insp::Click(d, "IDC_PLOT2D");
    insp::Pump();
    ASSERT_EQ(ChildrenOf<zvZentavis>(d).size(), 1u);
    EXPECT_GT(insp::Screenshot(ChildrenOf<zvZentavis>(d)[0], "contour_Ex.png"), 2);
    insp::Click(d, "IDC_PLOT3D");
    insp::Pump();
    ASSERT_EQ(ChildrenOf<zvFrame>(d).size(), 1u);
    EXPECT_GT(insp::Screenshot(ChildrenOf<zvFrame>(d)[0], "plot3d_Ex.png"), 2);
    insp::Click(d, "IDC_PLOTSEC");
    insp::Pump();
    std::vector<wxFrame*> frames = ChildrenOf<wxFrame>(d);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_GT(insp::Screenshot(frames[0], "sections_Ex.png"), 2);

    // Vectors: the phase is refused; an H component shows (Hx, Hy).
    settings.plot2DType = 2;
    Select(d, "IDC_COMPLEXPART", 1);
    insp::Click(d, "IDC_PLOT2D");
    ASSERT_EQ(insp::Boxes().size(), 1u);
    EXPECT_EQ(insp::Box(0), "Can't do a vector plot of the phase\n");
    insp::ClearBoxes();
    Select(d, "IDC_SELFIELD", 5);
    Select(d, "IDC_COMPLEXPART", 2);
    insp::Click(d, "IDC_PLOT2D");
    insp::Pump();
    EXPECT_TRUE(insp::Boxes().empty()) << insp::Box(0);
    std::vector<zvVector*> vecs = ChildrenOf<zvVector>(d);
    ASSERT_EQ(vecs.size(), 1u);
    EXPECT_EQ(std::string(vecs[0]->GetTitle().utf8_str()), "RWG Mode - real(Hz)");
    EXPECT_GT(insp::Screenshot(vecs[0], "vector_H.png"), 2);
    EXPECT_GT(insp::Screenshot(d, "cinspect.png"), 2);

    // A component that is zero everywhere (Ez of this mode, real part)
    // still plots.
    settings.plot2DType = 1;
    Select(d, "IDC_SELFIELD", 2);
    insp::Click(d, "IDC_PLOT2D");
    EXPECT_TRUE(insp::Boxes().empty()) << insp::Box(0);
    insp::ClearBoxes();
    Select(d, "IDC_SELFIELD", 0);

    // keepPlots 1: charts go to the top window and stay.
    Check(d, "IDC_PLOTLIFE", true);
    const size_t before = ChildrenOf<Zentavis>(Main()).size();
    insp::Click(d, "IDC_PLOT2D");
    EXPECT_TRUE(insp::Boxes().empty()) << insp::Box(0);
    insp::Click(d, "IDC_PLOT2D");
    EXPECT_TRUE(insp::Boxes().empty()) << insp::Box(0);
    insp::Pump();
    std::vector<Zentavis*> kept = ChildrenOf<Zentavis>(Main());
    EXPECT_EQ(kept.size(), before + 2);
    for (Zentavis* z : kept) z->Destroy();
    insp::Pump();
}

// ---- mode files

TEST_F(Inspect, ModeFilesRoundTripAndRefusals)
{
    SolvedU u;
    ASSERT_GT(u.mode.solverParms.solvid, 0);
    auto* d = Open(new RInspectDlg(Main(), &settings, u.mode, u.engine.get()));
    EXPECT_GT(insp::Screenshot(d, "rinspect.png"), 2);
    SetText(d, "IDC_NXGRID", "12");
    SetText(d, "IDC_NYGRID", "50");
    const std::string dir = insp::Folder("modefiles");
    // A whole path longer than any old fixed buffer.
    const std::string longDir = dir + "/" + std::string(70, 'p');
    std::system(("mkdir -p '" + longDir + "'").c_str());
    gAnswer = longDir + "/u.BMF";
    insp::Click(d, "IDC_BMF");
    EXPECT_TRUE(insp::Boxes().empty()) << insp::Box(0);
    wgVMProfile& built = d->Profile();
    ASSERT_TRUE(built.HasGrid(d->Grid(), WG_CPT_ALL));

    // Opened again through the main menu: the same grid and values.
    bool shown = false;
    insp::RunAnswered([&] { insp::Menu(TSID_OPENMODEFILE); },
                      [&](wxDialog* m) {
                          auto* v = dynamic_cast<VMPInspectDlg*>(m);
                          if (v) {
                              shown = true;
                              EXPECT_EQ(std::string(v->GetTitle().utf8_str()), "Inspect Optical Profile");
                              wgVMProfile& p = v->Profile();
                              EXPECT_TRUE(p.grid == built.grid);
                              EXPECT_EQ(p.components & WG_CPT_ALL, unsigned(WG_CPT_ALL));
                              // Every component as a complex array (the file
                              // may hold an imaginary component as such).
                              bool same = true;
                              for (uint32_t code : {4u, 8u, 16u, 32u, 64u, 128u}) {
                                  Array2d<cx> a, b;
                                  p.MakeArray(a, code, true, nullptr, nullptr, false);
                                  built.MakeArray(b, code, true, nullptr, nullptr, false);
                                  ASSERT_TRUE(a.alloced() && b.alloced()) << code;
                                  for (int i = 0; i <= p.grid.nx && same; ++i)
                                      for (int j = 0; j <= p.grid.ny; ++j)
                                          if (a[i][j] != b[i][j]) {
                                              same = false;
                                              ADD_FAILURE() << "code " << code << " at " << i << "," << j << ": "
                                                            << a[i][j] << " read, " << b[i][j] << " written";
                                              break;
                                          }
                              }
                              EXPECT_TRUE(same) << "bit for bit";
                              EXPECT_GT(insp::Screenshot(v, "vmpinspect.png"), 2);
                              // No waveguide: no mode data.
                              insp::Click(v, "IDC_CALCOVERLAPS");
                              EXPECT_EQ(insp::Box(0), "Sorry - I don't know which waveguide this profile came from\n");
                              insp::ClearBoxes();
                              // Another grid resamples; the profile read stays.
                              SetText(v, "IDC_NXGRID", "24");
                              insp::Click(v, "IDC_PLOT3D");
                              EXPECT_TRUE(insp::Boxes().empty()) << insp::Box(0);
                              EXPECT_EQ(v->Profile().grid.nx, 24);
                              EXPECT_EQ(v->Profile().grid.ny, 50);
                              for (wxWindow* c : v->GetChildren())
                                  if (dynamic_cast<zvFrame*>(c)) c->Destroy();
                          }
                          m->EndModal(2);
                      });
    EXPECT_TRUE(shown);

    // AMF with a format of the user's: one floating conversion only.
    struct FormatRow {
        const char* format;
        bool ok;
    };
    const FormatRow formats[] = {{"%10.6f", true}, {"%%x %12.4e", true}, {"%d", false},  {"%f %f", false},
                                 {"%s", false},    {"x", false},         {"%*f", false}, {"%n%f", false}};
    for (const FormatRow& r : formats) {
        SCOPED_TRACE(r.format);
        EXPECT_EQ(wgIsNumberFormat(r.format), r.ok);
    }
    gAnswer = dir + "/bad.amf";
    SetText(d, "IDC_FMTSTRING", "%d");
    insp::Click(d, "IDC_AMF");
    ASSERT_EQ(insp::Boxes().size(), 1u);
    EXPECT_FALSE(std::ifstream(gAnswer).good()) << "no file";
    insp::ClearBoxes();
    gAnswer = dir + "/u.amf";
    SetText(d, "IDC_FMTSTRING", "%10.6f");
    insp::Click(d, "IDC_AMF");
    EXPECT_TRUE(insp::Boxes().empty()) << insp::Box(0);
    wgVMProfile back;
    back.readAMF(gAnswer.c_str());
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(back.grid.nx, built.grid.nx);
    EXPECT_EQ(back.grid.ny, built.grid.ny);
    EXPECT_NEAR(back.grid.xmax, built.grid.xmax, 1e-6);
    EXPECT_NEAR(back.grid.ymax, built.grid.ymax, 1e-6);
    EXPECT_EQ(back.components & WG_CPT_ALL, unsigned(WG_CPT_ALL));

    // Refusals.
    zrerr().reset();
    OpenModeFile(Main(), "x.txt");
    EXPECT_STREQ(zrerr().chars(), "Unexpected file suffix in \"x.txt\"");
    zrerr().reset();
    OpenModeFile(Main(), (std::string(ZR_SOURCE_DIR) + "/tests/data/modes/truncated.bmf").c_str());
    EXPECT_TRUE(zrerr()) << "a read error stays for the caller";
    EXPECT_EQ(insp::ModalDialog(), nullptr);
    zrerr().reset();
}

// The collapse from the dialog: guide U's slices are alike, so along y
// each row is one material and along x every column gives the same mean,
// which lies between the cladding and the core index.
TEST_F(Inspect, CollapseOfTheSliceGuide)
{
    SolvedU u;
    ASSERT_GT(u.mode.solverParms.solvid, 0);
    auto* d = Open(new RInspectDlg(Main(), &settings, u.mode, u.engine.get()));
    SetText(d, "IDC_NXGRID", "20");
    SetText(d, "IDC_NYGRID", "211");
    const std::string dir = insp::Folder("collapse");
    auto collapse = [&](const std::string& file, int direction, int mode) {
        insp::RunAnswered([&] { insp::Click(d, "IDC_COLLAPSEWG"); },
                          [&](wxDialog* m) {
                              SetText(m, "IDC_FILENAME", file.c_str());
                              Select(m, "IDC_DIRECTION", direction);
                              Select(m, "IDC_COLLAPSEMODE", mode);
                              insp::Click(m, "IDOK");
                          });
        EXPECT_TRUE(insp::Boxes().empty()) << insp::Box(0);
        std::vector<std::vector<double>> lines;
        std::ifstream in(file);
        for (double a, b, c; in >> a >> b >> c;) lines.push_back({a, b, c});
        return lines;
    };
    // A whole path longer than 59 characters.
    const std::string fy = dir + "/" + std::string(60, 'y') + ".out";
    std::vector<std::vector<double>> ly = collapse(fy, 1, 0);
    ASSERT_EQ(ly.size(), 212u);
    // The field vanishes on the metal wall: no weight, the first line is 1.
    EXPECT_EQ(ly[0][1], 1.0);
    EXPECT_NEAR(ly[5][1], kNClad, 1e-7);
    EXPECT_NEAR(ly[105][1], kNCore, 1e-7) << "y = " << ly[105][0];
    EXPECT_NEAR(ly[211][1], kNClad, 1e-7);
    EXPECT_NEAR(ly[211][0], 4.22, 1e-12);
    const std::string fx = dir + "/x.out";
    std::vector<std::vector<double>> lx = collapse(fx, 0, 1);
    ASSERT_EQ(lx.size(), 21u);
    for (const auto& l : lx) {
        EXPECT_NEAR(l[1], lx[0][1], 1e-7);
        EXPECT_GT(l[1], kNClad);
        EXPECT_LT(l[1], kNCore);
    }
}

TEST_F(Inspect, TransverseFileHasNoEz)
{
    gAnswer = std::string(ZR_SOURCE_DIR) + "/tests/data/modes/slab_te0.amf";
    bool shown = false;
    insp::RunAnswered([&] { insp::Menu(TSID_OPENMODEFILE); },
                      [&](wxDialog* m) {
                          if (auto* v = dynamic_cast<VMPInspectDlg*>(m)) {
                              shown = true;
                              Select(v, "IDC_SELFIELD", 2);
                              insp::Click(v, "IDC_PLOT3D");
                              EXPECT_EQ(insp::Box(0), "Field component not available\n");
                          }
                          m->EndModal(2);
                      });
    EXPECT_TRUE(shown);
}

// A profile of a guide in the viewer (a field a device computed): the
// viewer works with the engine of the solver in force for the guide's mode
// list, and its mode carries the profile's own propagation constant at the
// guide's wavelength.  The collapse, which needs an eigenmode, says the
// profile is none.
TEST_F(Inspect, ViewerOfAGuidesProfileTakesItsEngineAndBeta)
{
    SolvedU u;
    ASSERT_GT(u.mode.solverParms.solvid, 0);
    // The guide as the engine prepared it, at the wavelength.
    WGuide* guide = u.engine->GetSolvedGuide();
    if (!guide) guide = u.engine->guideCopy.get();
    ASSERT_TRUE(guide);
    ASSERT_DOUBLE_EQ(guide->getLambda(), kLam);
    auto* list = dynamic_cast<wgEVlistImpl*>(guide->getEVlist());
    ASSERT_TRUE(list);
    list->svp.solvid = u.mode.solverParms.solvid;
    list->svp.buff = u.mode.solverParms.buff;
    list->svp.lambda = kLam;
    const std::complex<double> b(2 * M_PI / kLam * 2.8, 1e-4);
    wgVMProfile p;
    wgProfileGrid g;
    g.nx = 4;
    g.ny = 4;
    g.xmax = kWidth;
    g.ymax = 1;
    p.SetGrid(g, true);
    p.lambda = kLam;
    p.setBeta(b);
    auto* d = Open(new VMPInspectDlg(Main(), &settings, p, guide));
    ASSERT_EQ(zrerr(), 0) << zrerr().chars();
    EXPECT_NEAR(std::abs(d->Mode().beta() - b), 0, 1e-12 * std::abs(b));
    EXPECT_DOUBLE_EQ(d->Mode().solverParms.lambda.GetValue(), kLam);
    EXPECT_EQ(d->Mode().solverParms.solvid, 0);
    insp::Click(d, "IDC_COLLAPSEWG");
    ASSERT_EQ(insp::Boxes().size(), 1u);
    EXPECT_EQ(insp::Box(0), "Mode data not available - profile not an eigenmde\n");
}

}  // namespace
