// The inspect dialog keeps taking input after the work a user does in the
// plot windows it opened while it waits: a chart's data exported through
// the file chooser and the format box, and a plot's menu opened with the
// pointer and shut with Escape.  Afterwards a button of the dialog still
// answers, Escape still closes it, and a client's command sent meanwhile
// over the script server is answered once the boxes are gone.  Every step
// is an input event through the display server (desktop_input.h), the file
// chooser's answer too (file_chooser.h).
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include <wx/listbox.h>
#include <wx/menu.h>

#include <gtk/gtk.h>

#include "../../../dialog_answers.h"
#include "../../../inprocess_app.h"
#include "../desktop_fixture.h"
#include "tessolan/shell/tsapp.h"
#include "tessolan/windows/inspect/wgfarfieldgui.h"
#include "tessolan/windows/inspect/wginspect.h"
#include "tessolan/windows/modefinder/wgrootscandlg.h"
#include "zrcore/app/zrcmdobjectgui.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/project/loopback_peer.h"
#include "zrcore/project/zrserver.h"
#include "zrcore/zentavis/zvwidget.h"

namespace {

// The whole screen as it is now, kept for a person to look at.
void ImShot(const std::string& path)
{
    desk::Settle(30);
    const std::string cmd = "import -window root '" + path + "' 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

std::set<wxWindow*> ImWindows()
{
    std::set<wxWindow*> s;
    for (wxWindow* w : wxTopLevelWindows) s.insert(w);
    return s;
}

// The chart frame a plot button opened (one not among before).
zvFrame* ImNewPlot(const std::set<wxWindow*>& before)
{
    zvFrame* found = nullptr;
    desk::Until([&] {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* f = dynamic_cast<zvFrame*>(w))
                if (!before.count(w) && desk::OnScreen(f)) found = f;
        return found != nullptr;
    });
    return found;
}

// The menu title of a frame's menu bar as the toolkit shows it: the bar's
// entry whose label reads title.
GtkWidget* ImMenuTitle(wxFrame* frame, const char* title)
{
    GtkWidget* found = nullptr;
    std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
        if (found) return;
        if (GTK_IS_MENU_ITEM(w) && GTK_IS_MENU_BAR(gtk_widget_get_parent(w))) {
            const gchar* label = gtk_menu_item_get_label(GTK_MENU_ITEM(w));
            // The toolkit marks the mnemonic with an underscore.
            std::string text;
            for (const char* p = label; p && *p; ++p)
                if (*p != '_') text += *p;
            if (text == title) found = w;
            return;
        }
        if (GTK_IS_CONTAINER(w)) {
            GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
            for (GList* l = kids; l; l = l->next) walk(static_cast<GtkWidget*>(l->data));
            g_list_free(kids);
        }
    };
    walk(static_cast<GtkWidget*>(frame->GetHandle()));
    return found;
}

// The centre of a mapped widget on the screen.
bool ImCentre(GtkWidget* w, wxPoint& at)
{
    if (!w || !gtk_widget_get_mapped(w)) return false;
    GtkAllocation a;
    gtk_widget_get_allocation(w, &a);
    GdkWindow* top = gtk_widget_get_window(gtk_widget_get_toplevel(w));
    if (!top || a.width < 4 || a.height < 4) return false;
    int x = 0, y = 0, ox = 0, oy = 0;
    if (!gtk_widget_translate_coordinates(w, gtk_widget_get_toplevel(w), a.width / 2, a.height / 2, &x, &y))
        return false;
    gdk_window_get_origin(top, &ox, &oy);
    at = wxPoint(ox + x, oy + y);
    return true;
}

std::string ImRead(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string ImTitles(const desk::Answers& dialogs)
{
    std::string all;
    for (const std::string& t : dialogs.titles) all += "[" + t + "]";
    return all;
}

class InspectModal : public desk::Fixture {};

// Mode 1 of the finder's list picked with the pointer (boxes: the messages
// shown so far, for the failure's text).
void ImPickFirstMode(wxDialog* finder, const std::string& boxes)
{
    auto* list = wxDynamicCast(desk::Control(finder, "IDC_ROOTLIST"), wxListBox);
    ASSERT_TRUE(list);
    ASSERT_GE(list->GetCount(), 1u) << boxes;
    wxPoint entry(-1, -1);
    for (int y = 1; y < list->GetClientSize().y && entry.y < 0; ++y)
        if (list->HitTest(wxPoint(20, y)) == 0) entry = wxPoint(20, y + 2);
    ASSERT_GE(entry.y, 0) << "the list shows no entry";
    ASSERT_NO_FATAL_FAILURE(desk::Click(list, entry));
    ASSERT_TRUE(desk::Until([&] { return list->GetSelection() == 0; }));
}

// si_wire_mwg's guide: the finder's Build list..., mode 1 picked in its
// list and inspected; the 3-D plot's data exported (the file chooser given
// a name, OK in the format box), then the 2-D plot's Export menu opened
// with a click on its title and shut with Escape.  The inspect dialog then
// still hears a click on a plot button and closes on Escape, and a
// client's command sent while it was open is answered once the finder has
// closed too.
TEST_F(InspectModal, AnswersAfterDataExportAndAMenuShutWithEscape)
{
    OpenExample("waveguides/si_wire_mwg.prj");
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());

    zrCommandObjectGUI& cmd = static_cast<zrCommandObjectGUI&>(inproc::App()->getCommandObj());
    cmd.Settings().stepByStep = false;
    cmd.InitConnection(0);
    ASSERT_TRUE(cmd.IsConnectionInitialised()) << zrerr().chars();
    const int port = zrCommandObject::GetServer().localport();
    ASSERT_GT(port, 0);
    const int fd = looptest::ConnectLoopback(port, true);
    ASSERT_GE(fd, 0);
    struct Closer {
        int fd;
        zrCommandObjectGUI& cmd;
        ~Closer()
        {
            ::close(fd);
            cmd.CloseConnection();
        }
    } closer{fd, cmd};

    const std::string data = folder + "/field3d.cht";
    bool inspected = false, buttonHeard = false, escapeClosed = false, sent = false;
    dialogs.answers.push_back([&](wxDialog* finder) {
        dialogs.answers.push_back([](wxDialog* builder) { desk::Press(builder, "IDOK"); });
        desk::Press(finder, "IDC_BUILDEVLIST");
        ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && running == 0; }))
            << "Build list... did not end\n" << Boxes();
        ASSERT_NO_FATAL_FAILURE(ImPickFirstMode(finder, Boxes()));

        dialogs.answers.push_back([&](wxDialog* inspect) {
            inspected = true;
            // The 3-D plot, and its data exported.
            auto before = ImWindows();
            desk::Press(inspect, "IDC_PLOT3D");
            zvFrame* plot3d = ImNewPlot(before);
            ASSERT_TRUE(plot3d) << "3D plot opened no chart\n" << Boxes();
            dialogs.answers.push_back(desk::ChooseFile(data));
            wxDialog* format = nullptr;
            dialogs.answers.push_back([&](wxDialog* d) {
                format = d;
                desk::Press(d, "IDOK");
            });
            ASSERT_NO_FATAL_FAILURE(desk::Menu(plot3d, "Export", "Data"));
            ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && format && !dialogs.IsOpen(format); }))
                << "Export > Data did not ask for a file and a format: " << dialogs.answers.size()
                << " answers left, dialogs " << ImTitles(dialogs) << "\n"
                << Boxes();
            EXPECT_NE(ImRead(data).find("ZVCHART2D"), std::string::npos) << data << " holds no chart data";

            // The 2-D plot; its Export menu opened by a click on its title
            // and shut with Escape.
            before = ImWindows();
            ASSERT_NO_FATAL_FAILURE(desk::Press(inspect, "IDC_PLOT2D"));
            zvFrame* plot2d = ImNewPlot(before);
            ASSERT_TRUE(plot2d) << "2D plot opened no chart\n" << Boxes();
            ASSERT_NO_FATAL_FAILURE(desk::Activate(plot2d));
            GtkWidget* title = ImMenuTitle(plot2d, "Export");
            ASSERT_TRUE(title) << "the 2D plot has no Export menu";
            GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(title));
            ASSERT_TRUE(menu);
            wxPoint at;
            ASSERT_TRUE(ImCentre(title, at));
            ASSERT_TRUE(desk::PointerTo(at));
            desk::Sim().MouseClick();
            ASSERT_TRUE(desk::Until([&] { return gtk_widget_get_mapped(menu); })) << "the Export menu did not open";
            ImShot(folder + "/export_menu_open.png");
            desk::Sim().Char(WXK_ESCAPE);
            ASSERT_TRUE(desk::Until([&] { return !gtk_widget_get_mapped(menu); }))
                << "Escape left the menu open; the inspect dialog modal " << inspect->IsModal() << ", the plot active "
                << plot2d->IsActive();
            desk::Settle();
            // A client's command meanwhile: it waits while a dialog is open.
            const std::string message = looptest::Frame("app.stepbystep = 0");
            sent = ::send(fd, message.data(), message.size(), MSG_NOSIGNAL) == ssize_t(message.size());

            // The dialog hears a click on a button: the 2-D plot again.
            before = ImWindows();
            ASSERT_NO_FATAL_FAILURE(desk::Press(inspect, "IDC_PLOT2D"));
            buttonHeard = true;
            EXPECT_TRUE(ImNewPlot(before)) << "a second 2D plot opened no chart\n" << Boxes();
            ImShot(folder + "/inspect_answers.png");
            // Escape, pressed in the dialog, closes it.
            inspect->Raise();
            ASSERT_TRUE(desk::Until([&] { return inspect->IsActive(); })) << "the inspect dialog never became active";
            desk::Sim().Char(WXK_ESCAPE);
            ASSERT_TRUE(desk::Until([&] { return !inspect->IsModal(); })) << "Escape did not close the inspect dialog";
            escapeClosed = true;
        });
        desk::Press(finder, "IDC_INSPECT");
        ASSERT_TRUE(desk::Until([&] { return !desk::Shown<InspectDlg>(); }));
        dialogs.answers.push_back(dialogs.Reply(wxID_NO));
        desk::Press(finder, "IDOK");
    });
    desk::Menu(WindowOf(Guide()), "Solver", "Open Solver");
    ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !desk::Shown<wgRootScannerDlg>(); })) << Boxes();
    EXPECT_TRUE(inspected) << "Inspect... opened no dialog";
    EXPECT_TRUE(buttonHeard) << "the inspect dialog no longer heard its buttons";
    EXPECT_TRUE(escapeClosed) << "Escape no longer closed the inspect dialog";
    ASSERT_TRUE(sent) << "the client's command could not be sent";

    // The command, waiting until the boxes were gone, is answered now by
    // the program's own loop (pumped here until the reply is there).
    ASSERT_TRUE(desk::Until([&] {
        char c;
        return ::recv(fd, &c, 1, MSG_DONTWAIT | MSG_PEEK) > 0;
    })) << "the client's command was never answered";
    const std::string header = looptest::ReadBytes(fd, 20);
    ASSERT_EQ(header.size(), 20u) << "the client's command was never answered";
    const std::string reply = looptest::ReadBytes(fd, size_t(std::strtol(header.c_str(), nullptr, 10)));
    EXPECT_EQ(std::string(reply.c_str()).rfind("RETVAL:", 0), 0u) << reply;
}

// The guide solved on 480 x 480 cells (the mode list's grid, set by
// command), its mode 1 picked in the finder and inspected: the finder's
// preview and the inspect dialog build the mode's profile on that grid
// with no message (the toolkit's event handling leaves a division-by-zero
// flag raised, which the profile's cache key once reported as its own
// "Divide by zero", and the profile was not built), and the dialog shows
// the quasi-TE mode.
TEST_F(InspectModal, OpensOnAFineGridsModeWithoutAMessage)
{
    OpenExample("waveguides/si_wire_mwg.prj");
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
    zrCommandObject& c = inproc::App()->getCommandObj();
    const std::string ev = "app.subnodes[1].subnodes[1].evlist";
    for (const std::string& s : {ev + ".mlp.nx = 480", ev + ".mlp.ny = 480", ev + ".update()"}) {
        c.ExecuteFromCommandLine(s.c_str());
        ASSERT_EQ(zrerr(), 0) << s << ": " << zrerr().chars();
    }
    std::string neff, te;
    dialogs.answers.push_back([&](wxDialog* finder) {
        ASSERT_NO_FATAL_FAILURE(ImPickFirstMode(finder, Boxes()));
        desk::Settle();
        EXPECT_TRUE(dialogs.boxes.empty()) << "picking the mode gave a message\n" << Boxes();
        dialogs.answers.push_back([&](wxDialog* inspect) {
            ImShot(folder + "/inspect_fine.png");
            neff = dlgtest::Text(inspect, "IDC_NEFF");
            te = dlgtest::Text(inspect, "IDC_TEFRAC");
            desk::Press(inspect, "IDOK");
        });
        desk::Press(finder, "IDC_INSPECT");
        ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !desk::Shown<InspectDlg>(); }));
        EXPECT_TRUE(dialogs.boxes.empty()) << "Inspect... gave a message\n" << Boxes();
        // The list is the guide's own, unchanged: the finder closes without
        // a question.
        desk::Press(finder, "IDOK");
    });
    desk::Menu(WindowOf(Guide()), "Solver", "Open Solver");
    ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !desk::Shown<wgRootScannerDlg>(); })) << Boxes();
    // The quasi-TE mode: its index near the wire's converged 2.4118, its
    // electric field mostly along x.
    ASSERT_FALSE(neff.empty()) << "Inspect... opened no dialog";
    const double n = std::atof(neff.c_str() + (neff[0] == '(' ? 1 : 0));
    EXPECT_NEAR(n, 2.4118, 3e-3) << neff;
    EXPECT_GT(std::atof(te.c_str()), 90) << te;
}

// The far-field inspector opened from Inspect (two modal dialogs deep): its
// 3-D plot opens a chart whose data a user exports through the
// chart's own menu, the file chooser and the format box, while the
// inspector waits; the inspector then still closes on Escape.
TEST_F(InspectModal, FarFieldChartsExportTheirDataWhileTheInspectorWaits)
{
    OpenExample("waveguides/si_wire_mwg.prj");
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
    zrCommandObject& c = inproc::App()->getCommandObj();
    c.ExecuteFromCommandLine("app.subnodes[1].subnodes[1].evlist.update()");
    ASSERT_EQ(zrerr(), 0) << zrerr().chars();
    const std::string data = folder + "/farfield3d.cht";
    bool farField = false, exported = false, escapeClosed = false;
    dialogs.answers.push_back([&](wxDialog* finder) {
        ASSERT_NO_FATAL_FAILURE(ImPickFirstMode(finder, Boxes()));
        dialogs.answers.push_back([&](wxDialog* inspect) {
            dialogs.answers.push_back([&](wxDialog* ff) {
                farField = true;
                auto before = ImWindows();
                ASSERT_NO_FATAL_FAILURE(desk::Press(ff, "IDC_PLOT3D"));
                zvFrame* section = ImNewPlot(before);
                ASSERT_TRUE(section) << "the 3-D plot opened no chart\n" << Boxes();
                dialogs.answers.push_back(desk::ChooseFile(data));
                wxDialog* format = nullptr;
                dialogs.answers.push_back([&](wxDialog* d) {
                    format = d;
                    desk::Press(d, "IDOK");
                });
                ASSERT_NO_FATAL_FAILURE(desk::Menu(section, "Export", "Data"));
                ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && format && !dialogs.IsOpen(format); }))
                    << "the plot's Export > Data did not ask for a file and a format: " << dialogs.answers.size()
                    << " answers left, dialogs " << ImTitles(dialogs) << "\n"
                    << Boxes();
                const std::string text = ImRead(data);
                exported = text.find("ZVCHART2D") != std::string::npos;
                EXPECT_TRUE(exported) << data << " holds no chart data:\n" << text.substr(0, 400);
                ImShot(folder + "/farfield3d_exported.png");
                ff->Raise();
                ASSERT_TRUE(desk::Until([&] { return ff->IsActive(); })) << "the inspector never became active";
                desk::Sim().Char(WXK_ESCAPE);
                ASSERT_TRUE(desk::Until([&] { return !ff->IsModal(); })) << "Escape did not close the inspector";
                escapeClosed = true;
            });
            ASSERT_NO_FATAL_FAILURE(desk::Press(inspect, "IDC_FARFIELD"));
            ASSERT_TRUE(desk::Until([&] { return !desk::Shown<FFInspect>(); }));
            desk::Press(inspect, "IDOK");
        });
        desk::Press(finder, "IDC_INSPECT");
        ASSERT_TRUE(desk::Until([&] { return !desk::Shown<InspectDlg>(); }));
        desk::Press(finder, "IDOK");
    });
    desk::Menu(WindowOf(Guide()), "Solver", "Open Solver");
    ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !desk::Shown<wgRootScannerDlg>(); })) << Boxes();
    EXPECT_TRUE(farField) << "Far field... opened no inspector";
    EXPECT_TRUE(exported);
    EXPECT_TRUE(escapeClosed);
}

}  // namespace
