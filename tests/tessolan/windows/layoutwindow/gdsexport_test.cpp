// The GDS-II export of the device window as the user reaches it (tool 36,
// its dialog, the file choice, the message boxes), the export read back by
// an independent reader; the polygon preview of the dialog and the
// floating layout preview that follows the device.
#include <algorithm>
#include <cmath>

#include <wx/choice.h>

#include "../../devices/gds_readback_support.h"
#include "layoutwin_support.h"
#include "tessolan/devices/gdsoptions.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/propagation/svdevice.h"
#include "zrcore/canvas/uilayer.h"
#include "zrcore/canvas/zrpolygonpreview.h"
#include "zrcore/dialogs/zrchoice.h"
#include "zrcore/dialogs/zrpropertypanel.h"
#include "zrcore/dialogs/zrproperty.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/project/zrprojnode.h"

namespace {

using namespace lw;

// Runs the GDS-II export and the two polygon previews of the device window from the menu command
// down to the written file or the drawn canvas. The fixture builds a device with one rib section,
// and its tests open the window, post a command and pass a callback that plays the modal dialog.
// What they check is left in the command log, in gBoxes, in the file and on the preview canvas.
// gPaths answers the file choice and gAnswer a question box, so both have to be set before the
// command is posted.
const std::string kRibDev = "app.subnodes[1].subnodes[2]";

// Gives the tests a project with one 10 um rib device and export settings at their defaults.
// Node() and kRibDev name the same device, once as an object and once as a command path.
class GdsExport : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        OpenProject("si_rib.prj");
        // This has to leave the device at the second subnode, since kRibDev and Node() both look
        // for it there.
        Cmd("app.subnodes[1].addsubnode(\"SVdeviceNode\",\"dev\")");
        Cmd(kRibDev + ".cdev.newwgsect(1,\"rib\",1)");
        // With the 0.5 um width of the rib this length gives the 10 by 0.5 um outline, 5 square
        // um, that the tests below expect.
        Cmd(kRibDev + ".cdev.eltlist[1].length = 10");
        // Options and settings are reached through global accessors and outlive a test. Without
        // the reset, a chord typed in one test would still be there in the next, and
        // RefusedValuesStayOutOfTheSettings relies on the defaults 0.1 and 1.
        GetGdsiiOptions().resolution_ = 1;
        GetGdsExportSettings() = GdsExportSettings();
        dir = fs::path(ZR_BINARY_DIR) / "gdsexport_out";
        // An existing directory is accepted as it is, so files of earlier runs can still lie in
        // it.
        fs::create_directories(dir);
    }
    // The same node as kRibDev, found through the object tree. The two must be changed together,
    // and the cast gives null when a node of another type stands there.
    SVDeviceNode* Node() { return dynamic_cast<SVDeviceNode*>(manager->getNodes()[1]->getNodes()[2]); }
    SVDeviceFrame* Open() { return OpenFrame<SVDeviceFrame>(kRibDev, Node()); }

    // The export dialog filled in and confirmed.
    static std::function<void(wxDialog*)> Fill(const char* chord, int compatibility)
    {
        // The lambda keeps the chord pointer and not a copy of the text, so the string has to live
        // until the dialog has been answered. The callers pass literals.
        return [chord, compatibility](wxDialog* d) {
            TypeIn(d, "IDC_MAXCHORDLENGTH", chord);
            TypeIn(d, "IDC_MAXCHORDANGLE", "1");
            TypeIn(d, "IDC_ETCHTHRESHOLD", "0.01");
            TypeIn(d, "IDC_LAYERINDEX", "1");
            TypeIn(d, "IDC_RESOLUTION", "1");
            // The index in the choice: 0 puts a limit of 200 points into the export command, 1 a
            // limit of 8000.
            Select(d, "IDC_GDSCOMPATIBILITY", compatibility);
            Click(d, "IDOK");
        };
    }
    // Picks the export calls out of the command log. The tests rely on a call using up the log:
    // after a successful export, the next cancelled one must give an empty list.
    std::vector<std::string> ExportLines()
    {
        std::vector<std::string> out;
        for (const std::string& l : TakeLog())
            if (l.find(".exportgdsii(") != std::string::npos) out.push_back(l);
        return out;
    }
    fs::path dir;
};

TEST_F(GdsExport, ExportsTheRibSectionAsOneBoundaryWithThePathUnchanged)
{
    SVDeviceFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    // A comma, a parenthesis, a semicolon and a quote: legal in a file name.
    const std::string path = (dir / "rib,one);\"q.gds").string();
    // A file left by an earlier run would pass the existence check below even if nothing had been
    // written.
    fs::remove(path);
    gPaths = {path};
    RunAnswered([&] { PostMenu(frame, SVID_EXPORTGDS); }, Fill("0.1", 1));
    // Neither SetUp nor Fill sets mergeBoundaries, so the expected last argument is taken from the
    // option as it stands.
    const std::string m = GetGdsiiOptions().mergeBoundaries ? "1" : "0";
    // The command carries the path in its escaped form while the file must bear the raw name, so
    // the log is compared with this text and the file is looked up by path.
    const std::string quoted(InsertCtlChars(ZRString(path.c_str())).Chars());
    EXPECT_EQ(ExportLines(), std::vector<std::string>{frame->NodeName() + ".exportgdsii(" + quoted +
                                                      ",1,0.1,1,8000,0.01,1," + m + ")"});
    ASSERT_TRUE(fs::exists(path)) << "the writer got the path unchanged";
    const gdsread::Stream s = gdsread::Read(path);
    ASSERT_TRUE(s.ok);
    int boundaries = 0;
    // The extents start inverted so that the first point sets all four of them. Only their spans
    // are compared, which keeps the test independent of where the outline lies.
    double xmin = 1e9, xmax = -1e9, ymin = 1e9, ymax = -1e9;
    for (const gdsread::Cell& c : s.cells)
        for (const gdsread::Boundary& b : c.boundaries) {
            ++boundaries;
            EXPECT_EQ(b.layer, 1);
            EXPECT_NEAR(b.area, 5.0, 1e-6) << "0.5 um x 10 um";
            for (auto& p : b.pts) {
                xmin = std::min(xmin, p.first), xmax = std::max(xmax, p.first);
                ymin = std::min(ymin, p.second), ymax = std::max(ymax, p.second);
            }
        }
    EXPECT_EQ(boundaries, 1);
    // The section runs along x and its width along y. A shape of area 5 inside a box of 10 by 0.5
    // must fill the box, so area and spans together establish the full rectangle.
    EXPECT_NEAR(xmax - xmin, 10.0, 1e-6);
    EXPECT_NEAR(ymax - ymin, 0.5, 1e-6);
    EXPECT_EQ(gBoxes, std::vector<std::string>{"Device successfully exported to GDSII file " + path});
    EXPECT_EQ(GetGdsMessageSink(), &GetGdsMessageHandler()) << "the writer reports to the window's counter";
}

// The steps share one window, so gBoxes, gPaths and, where a question comes up, gAnswer are set
// again before a run. Reading ExportLines after a run also keeps its command out of the next
// check.
TEST_F(GdsExport, CompatibilityChordChecksAndCancels)
{
    SVDeviceFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    const std::string path = (dir / "old.gds").string();
    gPaths = {path};
    RunAnswered([&] { PostMenu(frame, SVID_EXPORTGDS); }, Fill("0.1", 0));
    std::vector<std::string> lines = ExportLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(",1,0.1,1,200,0.01,1,"), std::string::npos) << "Release 4-6 holds 200 points: " << lines[0];

    // Below ten database units (1 nm): asked, with "ten times "; Cancel
    // sends nothing and asks for no file.
    struct Case {
        const char* chord;
        bool tenTimes;
    };
    // At a resolution of 1 nm the limit of ten units is 0.01 um. A chord of 0.005 um is 5 units,
    // above one but below ten, and gets the "ten times " wording; 0.0005 um is half a unit and
    // gets the other one. Both boxes propose 0.01 um.
    for (const Case& c : {Case{"0.005", true}, Case{"0.0005", false}}) {
        gBoxes.clear();
        gAnswer = wxCANCEL;
        gPaths = {path};
        RunAnswered([&] { PostMenu(frame, SVID_EXPORTGDS); }, Fill(c.chord, 1));
        ASSERT_EQ(gBoxes.size(), 1u) << c.chord;
        EXPECT_EQ(gBoxes[0].find("ten times ") != std::string::npos, c.tenTimes) << gBoxes[0];
        EXPECT_NE(gBoxes[0].find("a maximum chord length of 0.01\u00b5m"), std::string::npos) << gBoxes[0];
        EXPECT_TRUE(ExportLines().empty());
        // The file choice would have taken the entry out of gPaths; finding it still there shows
        // that the run stopped at the question.
        EXPECT_EQ(gPaths.size(), 1u) << "no file was asked for";
    }
    // OK goes on: the export runs with the chord as typed.
    gBoxes.clear();
    gAnswer = wxOK;
    gPaths = {path};
    RunAnswered([&] { PostMenu(frame, SVID_EXPORTGDS); }, Fill("0.005", 1));
    lines = ExportLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(",1,0.005,1,8000,"), std::string::npos) << lines[0];
    // The first box is the question about the short chord, the second the closing report.
    ASSERT_EQ(gBoxes.size(), 2u);
    EXPECT_EQ(gBoxes[1], "Device successfully exported to GDSII file " + path);

    // A cancelled file choice sends nothing.
    gBoxes.clear();
    // An empty gPaths stands for the cancelled file choice. The chord of 0.1 um is above the
    // limit, so no question comes before it and gBoxes must stay empty.
    gPaths.clear();
    RunAnswered([&] { PostMenu(frame, SVID_EXPORTGDS); }, Fill("0.1", 1));
    EXPECT_TRUE(ExportLines().empty());
    EXPECT_TRUE(gBoxes.empty());
}

// The writer's messages as the export's run reports them: the run level the
// export opens passes them to the sink the window installed.
struct WriterSays {
    // The hook is a plain function pointer and cannot capture anything, so its state is static.
    // previous may be null when no hook was installed before.
    static inline void* (*previous)() = nullptr;
    static inline int warnings = 0, errors = 0;
    static void* Open()
    {
        // The earlier hook runs first and its level is handed back unchanged, so whoever closes
        // the level gets the same value as without this hook.
        void* level = previous ? previous() : nullptr;
        // With no sink installed there is nobody to count the messages, and the loops are skipped.
        if (GdsMessageSink* sink = GetGdsMessageSink()) {
            for (int k = 0; k < warnings; ++k) sink->Warning("Failed to split boundary with more than 200 points", "GDS-II");
            for (int k = 0; k < errors; ++k) sink->Error("boundary lost", "GDS-II");
        }
        return level;
    }
};

TEST_F(GdsExport, WriterMessagesChooseTheClosingBox)
{
    SVDeviceFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    const std::string path = (dir / "told.gds").string();
    // Must be saved before the hook is replaced. Read afterwards, previous would be
    // WriterSays::Open itself, and Open would call itself without end.
    WriterSays::previous = zrProjectRunHooks.open;
    zrProjectRunHooks.open = WriterSays::Open;
    // The destructor puts the hook back on whatever way the test is left; otherwise the exports of
    // later tests would go on reporting these messages.
    struct Restore {
        ~Restore() { zrProjectRunHooks.open = WriterSays::previous; }
    } restore;
    struct Case {
        int warnings, errors;
        std::string box;
    };
    const std::string warned = "Warnings were generated exporting to the GDSII file.\n\nSee the Warnings window for details.";
    const std::string failed = "Errors occurred exporting to the GDSII file.\n\nSee the Warnings window for details.";
    const std::string done = "Device successfully exported to GDSII file " + path;
    // The counts start again with each export: no message after a warned
    // export is a success.
    for (const Case& c : {Case{2, 0, warned}, Case{0, 0, done}, Case{1, 1, failed}, Case{0, 0, done}}) {
        // Open sends its messages each time a run level is opened, so the exact counts checked
        // below also require that the export opens just one level after clearing the counters.
        WriterSays::warnings = c.warnings;
        WriterSays::errors = c.errors;
        gBoxes.clear();
        gPaths = {path};
        RunAnswered([&] { PostMenu(frame, SVID_EXPORTGDS); }, Fill("0.1", 1));
        EXPECT_EQ(gBoxes, std::vector<std::string>{c.box}) << c.warnings << " warnings, " << c.errors << " errors";
        EXPECT_EQ(GetGdsMessageHandler().warningCount, c.warnings);
        EXPECT_EQ(GetGdsMessageHandler().errorCount, c.errors);
    }
}

// Needs no window. The arguments after the path are errors and then warnings: 0 and 2 give the
// warnings box, while 1 and 3 give the errors box, because one error outranks any number of
// warnings.
TEST(GdsExportReportText, WarningsOnlyGiveTheWarningsBox)
{
    EXPECT_EQ(GdsExportReport("/a.gds", 0, 0), "Device successfully exported to GDSII file /a.gds");
    EXPECT_EQ(GdsExportReport("/a.gds", 0, 2),
              "Warnings were generated exporting to the GDSII file.\n\nSee the Warnings window for details.");
    EXPECT_EQ(GdsExportReport("/a.gds", 1, 3),
              "Errors occurred exporting to the GDSII file.\n\nSee the Warnings window for details.");
    // The handler counts what the writer reports through the sink.
    GdsMessageHandler& h = GetGdsMessageHandler();
    // The sink is global, so the one found here is put back at the end of the test.
    GdsMessageSink* before = GetGdsMessageSink();
    SetGdsMessageSink(&h);
    // The handler is shared with the exports and may still hold the counts of the last one.
    h.errorCount = h.warningCount = 0;
    GdsReportWarning("Failed to split boundary with more than 200 points %d");
    EXPECT_EQ(h.warningCount, 1);
    EXPECT_EQ(h.errorCount, 0);
    SetGdsMessageSink(before);
}

// The preview is not closed with the export dialog: it is found while that dialog is open, and its
// title, bounds and canvas are read after Cancel.
TEST_F(GdsExport, PreviewButtonShowsThePolygonsTheFileHolds)
{
    SVDeviceFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    zrPolygonPreviewDialog* preview = nullptr;
    int dialogColours = 0;
    RunAnswered([&] { PostMenu(frame, SVID_EXPORTGDS); },
                [&](wxDialog* d) {
                    // GrabWindow returns the number of colours in the picture it takes. The tests
                    // ask for at least three before they believe that something has been drawn.
                    dialogColours = GrabWindow(d, "gdsexport_dialog.png");
                    TypeIn(d, "IDC_MAXCHORDLENGTH", "0.05");
                    Click(d, "IDC_PREVIEW");
                    // The click hands back no pointer, so the preview is looked up by its type
                    // among the top-level windows.
                    for (wxWindow* w : wxTopLevelWindows)
                        if (auto* p = dynamic_cast<zrPolygonPreviewDialog*>(w)) preview = p;
                    if (preview) GrabWindow(preview->getCanvas(), "gds_preview.png");
                    Click(d, "IDCANCEL");
                });
    EXPECT_GE(dialogColours, 3) << "the export dialog shows nothing";
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(std::string(preview->GetTitle().utf8_str()), "GDS-II Preview");
    EXPECT_NEAR(preview->getBounds().x2 - preview->getBounds().x1, 10.0, 1e-9);
    // The y extent may run in either direction, so only its size is compared.
    EXPECT_NEAR(std::fabs(preview->getBounds().y1 - preview->getBounds().y2), 0.5, 1e-9);
    // Preview itself stores the typed chord; the Cancel that follows does not take it back.
    EXPECT_DOUBLE_EQ(GetGdsExportSettings().maxChordLength, 0.05) << "the values as typed are kept";
    EXPECT_TRUE(ExportLines().empty()) << "Cancel exports nothing";
    EXPECT_GE(GrabWindow(preview->getCanvas(), "gds_preview.png"), 3) << "the preview shows nothing";
}

// What the export cannot use is refused in the dialog, by OK and by the
// Preview button alike: one message naming the field by its label, the
// dialog still open, no value changed, no preview, nothing exported.
TEST_F(GdsExport, RefusedValuesStayOutOfTheSettings)
{
    SVDeviceFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    // Zero is allowed for either field alone, and only the pair is refused. In the last row the
    // chord 0.05 is valid, so finding 0.1 still stored afterwards shows that no field is saved
    // before all have been checked.
    const struct {
        const char* chord;
        const char* angle;
        const char* press;
        const char* says;
    } rows[] = {
        {"0", "0", "IDOK", "Max chord length and Max chord angle are both 0"},
        {"0", "0", "IDC_PREVIEW", "Max chord length and Max chord angle are both 0"},
        {"-3", "1", "IDC_PREVIEW", "Max chord length = -3 is outside its allowed range: 0 to 1000000"},
        {"0.05", "-3", "IDOK", "Max chord angle = -3 is outside its allowed range: 0 to 360"},
    };
    // A path is kept ready so that an export let through by mistake would get past the file choice
    // and show up in the log.
    gPaths = {(dir / "refused.gds").string()};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.chord) + ", " + r.angle + ", " + r.press);
        gBoxes.clear();
        bool stillOpen = false, previewed = false;
        RunAnswered([&] { PostMenu(frame, SVID_EXPORTGDS); },
                    [&](wxDialog* d) {
                        TypeIn(d, "IDC_MAXCHORDLENGTH", r.chord);
                        TypeIn(d, "IDC_MAXCHORDANGLE", r.angle);
                        Click(d, r.press);
                        // Has to be read before the Cancel click below, which ends the dialog in
                        // any case.
                        stillOpen = d->IsModal();
                        for (wxWindow* w : wxTopLevelWindows)
                            previewed = previewed || dynamic_cast<zrPolygonPreviewDialog*>(w) != nullptr;
                        Click(d, "IDCANCEL");
                    });
        EXPECT_TRUE(stillOpen);
        EXPECT_FALSE(previewed);
        ASSERT_EQ(gBoxes.size(), 1u);
        EXPECT_NE(gBoxes[0].find(r.says), std::string::npos) << gBoxes[0];
        EXPECT_EQ(GetGdsExportSettings().maxChordLength, 0.1);
        EXPECT_EQ(GetGdsExportSettings().maxChordAngle, 1.0);
        EXPECT_TRUE(ExportLines().empty());
    }
}

// Follows one preview window through three edits: 10 to 20 um with rescaling on, 20 to 5 um with
// it off, and the removal of the only section.
TEST_F(GdsExport, LayoutPreviewFollowsTheDevice)
{
    SVDeviceFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    PostMenu(frame, SVID_PREVIEW);
    SVDevicePreviewFrame* p = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* f = dynamic_cast<SVDevicePreviewFrame*>(w)) p = f;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p->GetTitle().utf8_str()), "SORVANTE Device Preview");
    EXPECT_NEAR(p->getBounds().x2 - p->getBounds().x1, 10.0, 1e-9);
    EXPECT_EQ(p->getCanvas()->getLayer(p->getPolygonLayer()).getNumObjects(), 1);
    EXPECT_GE(GrabWindow(p->getCanvas(), "device_preview.png"), 3) << "the preview shows nothing";

    // autoRescale on: the view follows the new outline (the section made
    // longer, announced as the element editors announce their edits).
    SVcomponent* c = Node()->Component();
    Cmd(kRibDev + ".cdev.eltlist[1].length = 20");
    RaisePropChanged(c->getEventNode());
    // The preview redraws in answer to events, so these have to be worked off before its bounds
    // are read.
    Pump();
    EXPECT_NEAR(p->getBounds().x2 - p->getBounds().x1, 20.0, 1e-9);
    const RectT<double> view = p->getCanvas()->getContainerRect();
    // Off: the outline is redrawn, the view stays where it was.
    frame->autoRescale = 0;
    Cmd(kRibDev + ".cdev.eltlist[1].length = 5");
    RaisePropChanged(c->getEventNode());
    Pump();
    // The outline is only 5 um long now, but the bounds describe the frame and keep the 20 um of
    // the last rescale.
    EXPECT_NEAR(p->getBounds().x2 - p->getBounds().x1, 20.0, 1e-9);
    EXPECT_EQ(p->getCanvas()->getContainerRect().x2, view.x2);
    EXPECT_EQ(p->getCanvas()->getLayer(p->getPolygonLayer()).getNumObjects(), 1);

    // Nothing to draw: framed by (-1, -1)-(1, 1).
    frame->autoRescale = 1;
    Cmd(kRibDev + ".cdev.deletesubelt(1)");
    // No change is announced by hand this time: the deletion itself has to reach the preview.
    Pump();
    EXPECT_EQ(p->getCanvas()->getLayer(p->getPolygonLayer()).getNumObjects(), 0);
    const RectT<double> empty = p->getCanvas()->getContainerRect();
    EXPECT_DOUBLE_EQ(empty.x1, -1);
    EXPECT_DOUBLE_EQ(empty.x2, 1);
    EXPECT_DOUBLE_EQ(std::min(empty.y1, empty.y2), -1);
    EXPECT_DOUBLE_EQ(std::max(empty.y1, empty.y2), 1);
}

// Both previews are filled in one pass: every outline of a device of
// several sections must be there, framed together, and a redraw replaces
// them rather than adding to them.
TEST_F(GdsExport, PreviewsHoldEveryOutlineFramedTogether)
{
    // rib 10 um, a joint shifting what follows by 2 um, rib 5 um.
    Cmd(kRibDev + ".cdev.newsjoint(2)");
    Cmd(kRibDev + ".cdev.eltlist[2].jalign.xoff = 2");
    Cmd(kRibDev + ".cdev.newwgsect(3,\"rib\",1)");
    Cmd(kRibDev + ".cdev.eltlist[3].length = 5");
    // A failed setup command is reported here, before it can look like a fault of the preview.
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    SVDeviceFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    // Opens the preview without the export dialog, with the chord 0.1, angle 1 and threshold 0.01
    // that Fill would type.
    auto* d = dynamic_cast<zrPolygonPreviewDialog*>(ShowGDSPreview(frame, "GDS-II Preview", 0.1, 1, 0.01));
    ASSERT_NE(d, nullptr) << zrerr().chars();
    // Three elements give two outlines, since the joint only shifts what follows and draws
    // nothing.
    EXPECT_EQ(d->getCanvas()->getLayer(2).getNumObjects(), 2);
    const RectT<double> b = d->getBounds();
    // 10 um and 5 um laid end to end; the joint adds no length.
    EXPECT_NEAR(b.x2 - b.x1, 15.0, 1e-9);
    EXPECT_NEAR(std::fabs(b.y1 - b.y2), 2.5, 1e-9) << "0.5 um wide, the second shifted by 2 um";
    // The canvas is framed on the union, 10 % larger each way.
    const RectT<double> view = d->getCanvas()->getContainerRect();
    // A tenth of the extent is added on both sides: 15 um becomes 18 um.
    EXPECT_NEAR(std::fabs(view.x2 - view.x1), 15.0 * 1.2, 1e-9);

    PostMenu(frame, SVID_PREVIEW);
    SVDevicePreviewFrame* p = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* f = dynamic_cast<SVDevicePreviewFrame*>(w)) p = f;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getCanvas()->getLayer(p->getPolygonLayer()).getNumObjects(), 2);
    EXPECT_NEAR(std::fabs(p->getBounds().y1 - p->getBounds().y2), 2.5, 1e-9);
    // Redrawn after the joint and the last section go: one outline, not three.
    Cmd(kRibDev + ".cdev.deletesubelt(2,3)");
    RaisePropChanged(Node()->Component()->getEventNode());
    Pump();
    EXPECT_EQ(p->getCanvas()->getLayer(p->getPolygonLayer()).getNumObjects(), 1);
    EXPECT_NEAR(p->getBounds().x2 - p->getBounds().x1, 10.0, 1e-9);
}

TEST_F(GdsExport, PreviewResolutionBelowOneIsRefused)
{
    SVDeviceFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    PostMenu(frame, SVID_PREVIEW);
    SVDevicePreviewFrame* p = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* f = dynamic_cast<SVDevicePreviewFrame*>(w)) p = f;
    ASSERT_NE(p, nullptr);
    // Builds an answer for the properties dialog that writes one value into the row of the given
    // name. Rows are numbered from 1, and a name that matches none leaves everything unchanged.
    auto setRow = [](const char* row, const char* value) {
        return [row, value](wxDialog* m) {
            auto* ed = dynamic_cast<zrPropertyEditor*>(m);
            ASSERT_NE(ed, nullptr);
            EXPECT_EQ(std::string(ed->GetTitle().utf8_str()), "Previewer Properties");
            PropertyEditorPnl* pnl = ed->GetPanel();
            for (int k = 1; k <= pnl->GetNoOfProperties(); ++k)
                if (ZRProperty* prop = pnl->GetProperty(k))
                    if (std::string(prop->getName()) == row) prop->CellToProperty(wxPropCellValue(value));
            // EndModal closes the dialog without going through its OK button, so the edited rows
            // are passed on by hand first.
            pnl->SetData();
            m->EndModal(wxID_OK);
        };
    };
    RunAnswered([&] { p->EditProperties(wxPoint(10, 10)); }, setRow("resolution", "50"));
    EXPECT_EQ(frame->resolution, 50);
    gBoxes.clear();
    // The edit to 50 before this has shown that the row takes effect, so 50 still standing here
    // means that the 0 was refused and not that it failed to arrive.
    RunAnswered([&] { p->EditProperties(wxPoint(10, 10)); }, setRow("resolution", "0"));
    EXPECT_EQ(frame->resolution, 50) << "0 would divide the length by zero";
    EXPECT_EQ(p->getCanvas()->getLayer(p->getPolygonLayer()).getNumObjects(), 1);
}

}  // namespace
