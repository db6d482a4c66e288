// The far-field options record and its vocabulary, the calculator of the
// far-field windows (what makes it transform and project again) and the
// far field a mode publishes, driven through the command language.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../gaussian_beam.h"
#include "spare_profiles_fixture.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgfarfield.h"
#include "tessolan/engines/wgprofilepool.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/object/zrcommandelt.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/object/zrpublish.h"

namespace {

using cx = std::complex<double>;

// The variable is created inside the given name space, where expressions find it by name. The
// returned pointer lets a test change the value later and watch the expressions follow.
zrNamedVariable* Define(zrNameSpace& s, const char* name, double v)
{
    zrNamedVariable* var = new zrNamedVariable(&s);
    var->SetName(name);
    var->SetValue(cx(v, 0));
    return var;
}

// The names (and, with texts, the help texts) an object publishes, in order.
std::vector<std::string> Published(ZRObject& o, std::vector<std::string>* texts = nullptr)
{
    List<ZRCommandElt> l;
    o.getChildList(l, texts != nullptr);
    std::vector<std::string> names;
    for (int i = 1; i <= l.size(); ++i) {
        // Skipped before either list grows, so names and texts stay in step and one index fits
        // both.
        if (l[i].getName() == "objtype") continue;  // every object's own
        names.push_back(l[i].getName().Chars());
        if (texts) texts->push_back(l[i].getDescription().Chars());
    }
    return names;
}

// Both name spaces define w, as 3 in one and 10 in the other. The expression "w*2" therefore tells
// by its value, 6 or 20, which space it is bound to.
class FarFieldOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        w = Define(space, "w", 3);
        Define(other, "w", 10);
    }
    void TearDown() override { zrerr().reset(); }
    zrNameSpace space, other;
    zrNamedVariable* w = nullptr;
};

TEST_F(FarFieldOptions, ScalesConvertBackWithoutTouchingTheParameters)
{
    // Near field 6 x 2.5 µm at 1.3 µm into n = 1.5; the y scale differs
    // from the x scale so that a mix-up of the two shows.
    const double wx = 6, wy = 2.5, lambda = 1.3;
    // The type selects the quantity that the dialog shows in place of the scale: the scale itself,
    // the near-field resolution, the far-field range or the far-field resolution.
    for (int type = 0; type <= 3; ++type) {
        SCOPED_TRACE("scaletype " + std::to_string(type));
        wgFSoptions o;
        o.refindex = 1.5;
        o.nxfft = 512;
        o.nyfft = 128;
        o.scaletype = type;
        o.xscale.SetExpression(&space, "w*2");  // 6
        o.yscale = 2.75;
        float x = 0, y = 0;
        // The converted values pass through float, so converting them back need not reproduce the
        // parameter exactly. SetScales has to recognise an unchanged value and leave the parameter
        // alone, or the expression would be replaced by a number and 2.75 could pick up a rounding
        // error.
        o.GetScales(x, y, wx, wy, lambda);
        o.SetScales(x, y, wx, wy, lambda);
        EXPECT_FALSE(o.xscale.IsValue()) << "the expression survives an unchanged dialog";
        EXPECT_STREQ(o.xscale.GetMyExpression().Chars(), "w*2");
        EXPECT_EQ(o.yscale.GetValue(), 2.75);
        // A real change lands in the right parameter, converted back.
        o.SetScales(x * 1.5, y, wx, wy, lambda);
        // An edited value replaces the expression by a plain number, while the untouched y
        // parameter stays exactly as it was.
        EXPECT_TRUE(o.xscale.IsValue());
        // Raising the shown value by half turns the scale 6 into 6 * 1.5 = 9 for types 0 and 1,
        // and into 6 / 1.5 = 4 for types 2 and 3.
        const double want = type == 0 || type == 1 ? 9.0 : 4.0;  // the far-field forms go as 1/scale
        EXPECT_NEAR(o.xscale.GetValue(), want, 1e-5 * want);
        EXPECT_EQ(o.yscale.GetValue(), 2.75);
    }
    // The conversions against their physical meaning: resolution is the
    // window over the samples, the far-field range π/(dx k) in degrees.
    wgFSoptions o;
    o.nxfft = o.nyfft = 256;
    o.xscale = 4;
    o.yscale = 8;
    float x = 0, y = 0;
    o.scaletype = 1;
    o.GetScales(x, y, 10, 5, 1.0);
    // The transform window is 4 * 10 = 40 wide, and 40 / 256 = 0.15625.
    EXPECT_NEAR(x, 4 * 10.0 / 256, 1e-6);
    EXPECT_NEAR(y, 8 * 5.0 / 256, 1e-6);
    o.scaletype = 3;
    o.GetScales(x, y, 10, 5, 1.0);
    EXPECT_NEAR(x, 180 / M_PI * 1.0 / (4 * 10 * 2), 1e-5) << "angular step λ/(window) in degrees";
    EXPECT_NEAR(y, 180 / M_PI * 1.0 / (8 * 5 * 2), 1e-5);
}

TEST_F(FarFieldOptions, CopyFromRebindsAndSkipsTiltsWhereAssignmentCopiesAll)
{
    wgFSoptions src;
    src.xscale.SetExpression(&space, "w*2");
    src.routinetype = 1;
    src.h_tilt1 = 3;
    src.v_tilt1 = 4;
    src.h_tilt2 = 5;
    src.v_tilt2 = 6;
    src.h_tiltS = 7;
    src.v_tiltS = 8;
    src.nxfft = 64;
    src.nffxsize = 21;
    src.projection = 2;
    src.ffymax = 12.5f;
    src.peakwidthtype = 2;

    struct Row {
        const char* name;
        bool copyFrom;
        double xscale;  // value seen after w changes to 4 in the source's space
        int routinetype;
        double tilts[6];
    };
    // With w at 4 the source's space yields 4 * 2 = 8. The other space keeps its own w of 10 and
    // yields 20. Routine type 2 and the zero tilts in the second row are what a newly constructed
    // record holds.
    const Row rows[] = {
        {"operator=: everything, the expression in the source's space", false, 8, 1, {3, 4, 5, 6, 7, 8}},
        {"CopyFrom: rebound to the other space, routine type and tilts kept", true, 20, 2, {0, 0, 0, 0, 0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The previous row leaves w at 4; both copies must start from the same state.
        w->SetValue(cx(3, 0));
        wgFSoptions dst;
        if (r.copyFrom)
            dst.CopyFrom(&other, src);
        else
            dst = src;
        // Changing w after the copy shows that the target holds a live expression. A value frozen
        // while copying would still read 6.
        w->SetValue(cx(4, 0));
        EXPECT_FALSE(dst.xscale.IsValue());
        EXPECT_STREQ(dst.xscale.GetMyExpression().Chars(), "w*2");
        EXPECT_EQ(dst.xscale.GetValue(), r.xscale);
        EXPECT_EQ(dst.routinetype, r.routinetype);
        // In the same order as Row::tilts, so that the index printed on failure identifies the
        // tilt.
        const zrParameter<double>* t[6] = {&dst.h_tilt1, &dst.v_tilt1, &dst.h_tilt2,
                                           &dst.v_tilt2, &dst.h_tiltS, &dst.v_tiltS};
        for (int k = 0; k < 6; ++k) EXPECT_EQ(t[k]->GetValue(), r.tilts[k]) << "tilt " << k;
        // These plain settings are carried over by both ways of copying, hence one set of
        // expectations for the two rows.
        EXPECT_EQ(dst.nxfft, 64);
        EXPECT_EQ(dst.nffxsize, 21);
        EXPECT_EQ(dst.projection, 2);
        EXPECT_EQ(dst.ffymax, 12.5f);
        EXPECT_EQ(dst.peakwidthtype, 2);
    }
}

TEST_F(FarFieldOptions, PublishesTheFifteenSettingsWritable)
{
    wgFSoptions o;
    std::vector<std::string> texts;
    const std::vector<std::string> names = Published(o, &texts);
    // The vectors are compared element by element, so the order of publication is part of the
    // expectation, and a setting added or moved has to be entered here too.
    const std::vector<std::string> want = {"refindex",      "nxfft",  "nyfft",    "scaletype", "xscale",
                                           "yscale",        "length", "nffxsize", "nffysize",  "projection",
                                           "peakwidthtype", "ffxmin", "ffxmax",   "ffymin",    "ffymax"};
    EXPECT_EQ(names, want);
    ASSERT_EQ(texts.size(), want.size());
    // Entries 3 and 10 are scaletype and peakwidthtype, whose help texts spell out the codes. The
    // size is asserted first because these lookups are not range checked.
    EXPECT_EQ(texts[3], "[] 0=NFscale, 1=NF res'n, 2=FFrange,3=FF res'n");
    EXPECT_EQ(texts[10], "[-] 0=FWHM 1=1/e Width 2=1/e2 Width");

    struct Row {
        const char* path;
        double value;
        const void* member;
    };
    // The rows mix plain members with parameters that are read through GetValue; each of them is
    // set from a double. The value -12.5 is exact in float, which allows the comparison for
    // equality further down.
    const Row rows[] = {{"nxfft", 128, &o.nxfft},
                        {"refindex", 1.45, &o.refindex},
                        {"ffxmin", -12.5, &o.ffxmin},
                        {"length", 250, &o.length},
                        {"peakwidthtype", 1, &o.peakwidthtype}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        ZRCommandElt e = o.getPublishedElt(r.path, false);
        ASSERT_TRUE(e.alloced());
        // The element must point at the member itself. If it referred to a copy, SetVal would
        // succeed and the record would stay as it was.
        EXPECT_EQ(e.getScalarPtr(), r.member);
        EXPECT_FALSE(e.IsReadOnly());
        ASSERT_TRUE(e.SetVal(r.value));
    }
    EXPECT_EQ(o.nxfft, 128);
    EXPECT_EQ(o.refindex.GetValue(), 1.45);
    EXPECT_EQ(o.ffxmin, -12.5f);
    EXPECT_EQ(o.length.GetValue(), 250);
    EXPECT_EQ(o.peakwidthtype, 1);
}

// ---------------------------------------------------------------- calculator

class FarFieldCalculator : public SpareProfilesTest {};

TEST_F(FarFieldCalculator, ProjectsAgainOnlyWhenTheProjectionChanges)
{
    // made owns the object; calc is only a typed view of it and is valid as long as made lives.
    std::unique_ptr<ZRObject> made(zrCreateDynamicObject("wgFFCalculator"));
    auto* calc = dynamic_cast<wgFFCalculator*>(made.get());
    ASSERT_NE(calc, nullptr) << "created by name";
    EXPECT_TRUE(calc->IsKindOf(Updatable::getStaticClassInfo()));

    wgVMProfile p;
    const double w0 = 5, lambda = 1.0;
    GaussianBeam(p, w0, 15, 100, lambda);
    const double theta = std::asin(lambda / (M_PI * w0)) * 180 / M_PI;  // 1/e² half angle
    calc->SetVMPlist({&p}, {cx(1)});
    // A reference to the calculator's own record: whatever is written through it counts from the
    // next Update on.
    wgFSoptions& o = calc->GetOptions();
    o.nffxsize = o.nffysize = 121;
    o.ffxmin = o.ffymin = float(-2.5 * theta);
    o.ffxmax = o.ffymax = float(2.5 * theta);
    // The first Update has neither a spectrum nor a far field to reuse, so it both transforms and
    // projects.
    calc->Update(nullptr);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    ASSERT_TRUE(calc->FreeSpace().built);
    EXPECT_EQ(calc->farField.hpeakwidth, 0) << "widths are the caller's to measure";
    // Update leaves the widths at zero. This is also why a change of peakwidthtype in the rows
    // below is expected to trigger no work.
    calc->farField.CalcPeakWidths(2);
    EXPECT_NEAR(calc->farField.hpeakwidth, 2 * theta, 0.01 * 2 * theta) << "the Gaussian beam's divergence";
    EXPECT_NEAR(calc->farField.vpeakwidth, 2 * theta, 0.01 * 2 * theta);

    // Marks left in the result and in the spectrum show whether the next
    // update projected (or transformed) again.
    struct Row {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing and receive the
        // calculator as their argument.
        void (*change)(wgFFCalculator&);
        bool projects, transforms;
        int nx;  // points of the far field's x axis afterwards
    };
    // The rows build on each other, since a change stays in force for all later ones. After
    // nffxsize is set to 81 the following rows expect 81, and the refractive index 1.2 is still in
    // use in the last row. Moving a row means adjusting those that come after it.
    const Row rows[] = {
        {"nothing", [](wgFFCalculator&) {}, false, false, 121},
        {"peak-width type", [](wgFFCalculator& c) { c.GetOptions().peakwidthtype = 1; }, false, false, 121},
        {"distance", [](wgFFCalculator& c) { c.distance = 1000; }, false, false, 121},
        {"length", [](wgFFCalculator& c) { c.GetOptions().length = 50; }, false, false, 121},
        {"nffxsize", [](wgFFCalculator& c) { c.GetOptions().nffxsize = 81; }, true, false, 81},
        {"ffymax", [](wgFFCalculator& c) { c.GetOptions().ffymax = 0.5f; }, true, false, 81},
        {"nxfft", [](wgFFCalculator& c) { c.GetOptions().nxfft = 128; }, true, true, 81},
        {"refindex", [](wgFFCalculator& c) { c.GetOptions().refindex = 1.2; }, true, true, 81},
        {"coefficient", [](wgFFCalculator& c) { c.SetVMPlist(c.FreeSpace().profiles, {cx(0, 1)}); }, true, true, 81},
        // k-space: the axes are the plane waves of the transform window.
        {"projection", [](wgFFCalculator& c) { c.GetOptions().projection = 2; }, true, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Both marks are set afresh for each row, as a projection overwrites the first and a
        // transform the second. A row that projects without transforming works from the marked
        // spectrum, so the rows check which step ran and how long the axis is, not the
        // intensities.
        calc->farField.maximum = -1;
        calc->FreeSpace().Ex[0] = cx(-7, 0);
        r.change(*calc);
        calc->Update(nullptr);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        EXPECT_EQ(calc->farField.maximum != -1, r.projects);
        EXPECT_EQ(calc->FreeSpace().Ex[0] != cx(-7, 0), r.transforms);
        // For the k-space projection the transform window sets the number of points, not nffxsize;
        // the 0 in that row skips the check.
        if (r.nx > 0) {
            EXPECT_EQ(calc->farField.xaxis.get_dim(), r.nx);
        }
    }
    // The axis counts from 1 and kx from 0, so these are the same first plane wave. The 1.2 is the
    // refractive index set by an earlier row.
    EXPECT_NEAR(calc->farField.xaxis[1], calc->FreeSpace().kx[0] / (1.2 * calc->FreeSpace().k0), 1e-6)
        << "k-space axis: kx over n k0";

    // Unalloc forces a new transform although no input changed.
    calc->FreeSpace().Unalloc();
    // Freeing the engine clears built, and the next Update has to take this as a reason to
    // transform even though its inputs are the same as before.
    EXPECT_FALSE(calc->FreeSpace().built);
    calc->Update(nullptr);
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
    EXPECT_TRUE(calc->FreeSpace().built);
}

TEST_F(FarFieldCalculator, AFailedTransformIsReportedNotProjected)
{
    wgFFCalculator calc;
    wgVMProfile p;
    GaussianBeam(p, 2, 6, 40, 1.0);
    calc.SetVMPlist({&p}, {cx(1)});
    calc.GetOptions().refindex = 0.5;
    // The mark survives only if the failed transform stops Update before the projection. Otherwise
    // a far field of an unusable spectrum would look like a result.
    calc.farField.maximum = -1;
    calc.Update(nullptr);
    EXPECT_STREQ(zrerr().chars(), "freespace: refractive index was < 1.0");
    EXPECT_FALSE(calc.FreeSpace().built);
    EXPECT_EQ(calc.farField.maximum, -1);
    // The old message has to go first, or the check after the second Update would still find it.
    // The same calculator is used again to show that a failure does not block a later run.
    zrerr().reset();
    calc.GetOptions().refindex = 1.0;
    calc.Update(nullptr);
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
    EXPECT_GT(calc.farField.maximum, 0) << "mended options give a far field";
}

TEST_F(FarFieldCalculator, PeakWidthsFollowTheLevelAndEachAxisOwnUnits)
{
    // A Gaussian beam's far field is I ∝ exp(-2 θ²/θ0²) with sin θ0 =
    // λ/(π w0): its full width at level L is 2 θ0 sqrt(-ln L / 2).  The x
    // window is three times narrower than the y window, so a cut measured
    // against the other axis would be off by three.
    wgVMProfile p;
    const double w0 = 5, lambda = 1.0;
    GaussianBeam(p, w0, 15, 100, lambda);
    const double theta0 = std::asin(lambda / (M_PI * w0)) * 180 / M_PI;
    struct Row {
        const char* name;
        int type;
        double level;
    };
    // With theta0 = 3.65 degrees the expected full widths are 4.30 at half maximum, 5.16 at 1/e
    // and 7.30 at 1/e².
    const Row rows[] = {{"half maximum", 0, 0.5}, {"1/e", 1, std::exp(-1.0)}, {"1/e²", 2, std::exp(-2.0)}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        wgFSoptions o;
        // The steps differ as well: 20 / 120 = 0.167 degrees along x and 60 / 240 = 0.25 along y.
        // Every option is set for the two axes separately, so that neither can stand in for the
        // other.
        o.nffxsize = 121;
        o.nffysize = 241;
        o.ffxmin = -10;
        o.ffxmax = 10;
        o.ffymin = -30;
        o.ffymax = 30;
        o.peakwidthtype = r.type;
        wgFFProfile F;
        // Unlike the calculator's Update, this call also measures the widths, at the level that
        // peakwidthtype selects; no CalcPeakWidths follows.
        wgCalcFarField(p, o, F);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        // Solving exp(-2 θ²/θ0²) = L for θ gives the half width θ0 sqrt(-ln L / 2). At L = 1/e²
        // the root is 1, which leaves the full width 2 θ0.
        const double want = 2 * theta0 * std::sqrt(-std::log(r.level) / 2);
        EXPECT_NEAR(F.hpeakwidth, want, 0.01 * want);
        EXPECT_NEAR(F.vpeakwidth, want, 0.01 * want);
    }
}

TEST(PeakWidth, EqualMaximaAwayFromTheMiddle)
{
    // The middle sample is low; of two equal maxima the first one's peak
    // is measured (width 1), not the broader second one (width 2).
    const std::vector<float> v = {0, 1, 0, 0, 0, 1, 1, 0, 0};
    const int n = int(v.size());
    Array1d<float> x(1, n), y(1, n);
    for (int i = 1; i <= n; ++i) {
        x[i] = float(i);
        y[i] = v[size_t(i - 1)];
    }
    // The first maximum is at x = 2; its flanks cross 0.5 at 1.5 and 2.5.
    EXPECT_NEAR(wgPeakWidth(x, y, 1, n, 0.5), 1.0, 1e-12);
    // Starting at sample 4 leaves out the first peak. The remaining plateau covers 6 to 7 and is
    // crossed at 5.5 and 7.5.
    EXPECT_NEAR(wgPeakWidth(x, y, 4, n, 0.5), 2.0, 1e-12) << "only the range first..last is searched";
}

// ---------------------------------------------------------------- a mode's far field

// An object that reaches a mode without being a mode list.
class Holder : public ZRObject {
public:
    // The holder passes itself as the context for everything reached through "m". Commands below
    // the mode thus receive an object, but one of the wrong kind.
    void OnPublish() override { PublishVar("m", mode, "a mode", false, static_cast<ZRObject*>(this)); }
    wgEval mode;
};

TEST(ModeFarField, PublishedOptionsAreOneRecordForEveryMode)
{
    zrerr().reset();
    wgEval a, b;
    EXPECT_EQ(Published(a.farfield), (std::vector<std::string>{"opts", "update", "unalloc"}))
        << "no far-field data before the first update";
    std::vector<std::string> texts;
    Published(a.farfield, &texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"farfield calculator params", "calc farfield",
                                               "free farfield engine resources"}));

    // The record is shared by all modes and outlives this test, so the old value is kept here and
    // put back at the end.
    wgFSoptions& shared = wgModeFarFieldOptions();
    const int before = shared.nxfft;
    // Setting a value relative to the current one guarantees a visible change whatever the record
    // holds at the start.
    ASSERT_TRUE(a.getPublishedElt("farfield.opts.nxfft", false).SetVal(double(before + 64)));
    int seen = 0;
    ZRCommandElt e = b.getPublishedElt("farfield.opts.nxfft", false);
    // The element hands out an untyped pointer together with a type code; SafeCast uses the two to
    // fetch the number as an int.
    ASSERT_TRUE(SafeCast(seen, e.getScalarPtr(), e.getType()));
    EXPECT_EQ(seen, before + 64) << "set through one mode, seen through another";
    EXPECT_NE(&wgFarFieldWindowOptions(), &shared) << "the windows keep their own record";
    // Read while the modes' record still holds the changed value, so a write that reached both
    // records would show up here.
    EXPECT_EQ(wgFarFieldWindowOptions().nxfft, 256);
    shared.nxfft = before;
}

TEST(ModeFarField, UpdateNeedsTheModeListAsContext)
{
    zrerr().reset();
    struct Row {
        const char* name;
        bool throughHolder;
        const char* error;
    };
    const Row rows[] = {
        {"no context object", false, "cannot evaluate this profile"},
        {"a context that is not a mode list", true, "FFPublish_OnExec"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new holder for each row, so the final check for a missing far field cannot be affected
        // by an earlier row.
        Holder h;
        ZRCommandElt cmd = r.throughHolder ? h.getPublishedElt("m.farfield.update", false)
                                           : h.mode.getPublishedElt("farfield.update", false);
        // Finding the command succeeds in both cases. The context matters only on execution, so an
        // error at this point would be a different failure from the one expected below.
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        cmd.ExecuteFn("");
        EXPECT_NE(std::string(zrerr().chars()).find(r.error), std::string::npos) << zrerr().chars();
        EXPECT_EQ(h.mode.farfield.FarField(), nullptr) << "nothing computed";
        zrerr().reset();
    }
}

}  // namespace
