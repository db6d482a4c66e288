// Every numeric field of the settings dialogs a user edits most, found by
// walking the dialog's own controls as it comes on the screen (each
// editable text field showing a number), given each of four texts a user
// may leave there: nothing, a negative number, a huge number and a word.
// Each is typed into the real field and OK clicked.  Either the dialog
// refuses it (a message that names the field by its label, never by a
// control name, the dialog still open, and every value read back by
// command as before) or it takes the number typed: the dialog opened again
// shows it, and every value the object then holds is one its command
// takes.  A text that is no number is never taken.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "../../../inprocess_app.h"
#include "../../../window_env.h"
#include "../desktop_fixture.h"
#include "../section_menu.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/devices/svlayoutnode.h"
#include "tessolan/windows/devicewindow/svdeviceframe.h"
#include "zrcore/base/zrerror.h"

namespace {

struct DialogRow {
    const char* what;
    std::function<void()> open;           // the user's way to the dialog
    std::vector<std::string> values;      // what the dialog edits, read by command
    const char* ok = "IDOK";
    const char* cancel = "IDCANCEL";
};

// The texts every numeric field is given.
const char* const kTexts[] = {"", "-3", "1e300", "abc"};

class DialogFields : public desk::Fixture {
protected:
    // What the command language answers; empty with the error's text in
    // *error when it refuses.
    std::string Ask(const std::string& command, std::string* error = nullptr)
    {
        std::string r = winenv::Commands().ExecuteFromRemote(command.c_str());
        if (r.rfind("RETVAL:", 0) == 0) r = r.substr(7);
        while (!r.empty() && (r.back() == '\n' || r.back() == '\r' || r.back() == ' ')) r.pop_back();
        if (error) *error = r.find("ERROR") != std::string::npos ? r : std::string();
        zrerr().reset();
        return r;
    }
    std::vector<std::string> Values(const DialogRow& row)
    {
        std::vector<std::string> out;
        for (const std::string& p : row.values) out.push_back(Ask(p));
        return out;
    }

    // The editable text fields of a dialog that show a number.
    static void NumericFields(wxWindow* w, std::vector<std::string>& out)
    {
        for (wxWindow* c : w->GetChildren()) {
            if (wxDynamicCast(c, wxDialog)) continue;
            auto* t = wxDynamicCast(c, wxTextCtrl);
            double v;
            if (t && t->IsShownOnScreen() && t->IsEnabled() && t->IsEditable() && !t->IsMultiLine() &&
                t->GetName().StartsWith("IDC_") && t->GetValue().Strip(wxString::both).ToCDouble(&v))
                out.push_back(std::string(t->GetName().utf8_str()));
            NumericFields(c, out);
        }
    }
    static std::string Shown(wxDialog* d, const std::string& field)
    {
        auto* t = wxDynamicCast(desk::Control(d, field.c_str()), wxTextCtrl);
        return t ? std::string(t->GetValue().utf8_str()) : "<none>";
    }
    // The field cleared and text typed in, as a user does it.
    static void Enter(wxDialog* d, const std::string& field, const std::string& text)
    {
        wxWindow* t = desk::Control(d, field.c_str());
        ASSERT_TRUE(t) << field;
        desk::Click(t);
        desk::Sim().Char('a', wxMOD_CONTROL);
        desk::Settle(2);
        desk::Sim().Char(WXK_BACK);
        desk::Settle(2);
        if (!text.empty()) desk::Sim().Text(text.c_str());
        desk::Settle(5);
    }

    // The dialog opened, work done in it, and the dialog ended by cancel
    // when the work left it open.
    void InDialog(const DialogRow& row, const std::function<void(wxDialog*)>& work)
    {
        bool reached = false;
        hook.answers.push_back([&](wxDialog* d) {
            reached = true;
            work(d);
            if (d->IsModal() && d->IsShown()) desk::Press(d, row.cancel);
        });
        row.open();
        ASSERT_TRUE(desk::Until([&] { return reached && !hook.AnyOpen(); })) << Boxes();
        desk::Settle();
    }

    struct Outcome {
        bool refused = false;
        std::string shown;  // the field's text before it was typed over
        std::vector<std::string> boxes;
    };
    // The text typed into the field and OK clicked; a message box that
    // follows is answered with its OK (or No to a question).
    Outcome Try(const DialogRow& row, const std::string& field, const std::string& text)
    {
        Outcome o;
        hook.boxes.clear();
        InDialog(row, [&](wxDialog* d) {
            o.shown = Shown(d, field);
            ASSERT_NO_FATAL_FAILURE(Enter(d, field, text));
            hook.answers.push_back(hook.Reply({wxID_OK, wxID_NO}));
            desk::Press(d, row.ok);
            desk::Until([&] { return hook.answers.empty() || !d->IsModal(); });
            desk::Settle();
            o.refused = d->IsModal() && d->IsShown();
        });
        // No box came: its answer is not wanted.
        if (!hook.answers.empty()) hook.answers.clear();
        o.boxes = hook.boxes;
        hook.boxes.clear();
        return o;
    }

    void Walk(const DialogRow& row)
    {
        SCOPED_TRACE(row.what);
        std::vector<std::string> fields;
        InDialog(row, [&](wxDialog* d) { NumericFields(d, fields); });
        EXPECT_FALSE(fields.empty()) << "no numeric field found";
        for (const std::string& field : fields) {
            for (const char* text : kTexts) {
                SCOPED_TRACE(field + " given \"" + text + "\"");
                const std::vector<std::string> before = Values(row);
                const Outcome o = Try(row, field, text);
                if (HasFatalFailure()) return;
                for (const std::string& b : o.boxes)
                    EXPECT_EQ(b.find("IDC_"), std::string::npos) << "a message names a control: " << b;
                double typed = 0;
                const bool isNumber = wxString(text).ToCDouble(&typed);
                if (o.refused) {
                    EXPECT_EQ(o.boxes.size(), 1u) << "refused without a message\n" << Boxes();
                    EXPECT_EQ(Values(row), before) << "a refused text changed a value";
                    continue;
                }
                EXPECT_TRUE(isNumber) << "a text that is no number was taken; the values now read "
                                      << ::testing::PrintToString(Values(row));
                // Taken: the dialog shows what was typed, and the object
                // holds only values its own command takes.
                std::string again;
                InDialog(row, [&](wxDialog* d) { again = Shown(d, field); });
                double shown = NAN;
                EXPECT_TRUE(wxString::FromUTF8(again.c_str()).ToCDouble(&shown) && shown == typed)
                    << "typed " << text << ", the dialog shows " << again;
                const std::vector<std::string> now = Values(row);
                for (size_t k = 0; k < now.size(); ++k) {
                    if (now[k] == before[k]) continue;
                    std::string error;
                    Ask(row.values[k] + "=" + (now[k].empty() ? std::string("\"\"") : now[k]), &error);
                    EXPECT_EQ(error, "") << row.values[k] << " now holds \"" << now[k] << "\", which its command refuses";
                }
                // Back to what it was, through the dialog.
                const Outcome back = Try(row, field, o.shown);
                EXPECT_FALSE(back.refused) << "the old text " << o.shown << " was refused";
                EXPECT_EQ(Values(row), before);
            }
        }
        EXPECT_EQ(zrerr(), 0) << zrerr().chars();
        zrerr().reset();
    }

    std::function<void()> WindowMenu(zrProjectNode* node, const char* title, const char* item)
    {
        return [this, node, title, item] {
            if (!desk::OnScreen(WindowOf(node))) {
                ASSERT_NO_FATAL_FAILURE(OpenWindowOf(node));
            }
            desk::Menu(WindowOf(node), title, item);
        };
    }
};

// The device example: a section's properties, the device's options and its
// mode list builder's, and a guide scanner's options.
TEST_F(DialogFields, DeviceDialogs)
{
    OpenExample("devices/u_device.prj");
    const std::string P = "app.subnodes[1]", dev = P + ".findnode(\"dev\")", scan = P + ".findnode(\"wscan\")";
    winenv::Run(P + ".addsubnode(\"WGScanNode\",\"wscan\")");
    ASSERT_FALSE(HasFailure());
    zrProjectNode* device = NodeOfKind<SVDeviceNode>();
    ASSERT_TRUE(device);
    ASSERT_NO_FATAL_FAILURE(OpenWindowOf(device));
    auto* frame = dynamic_cast<SVDeviceFrame*>(WindowOf(device));
    ASSERT_TRUE(frame);
    frame->SetSize(300, 40, 960, 700);
    desk::Settle();
    zrProjectNode* scanner = nullptr;
    for (int i = 1; i <= Project()->getNodes().size(); ++i)
        if (std::string(Project()->getNodes()[i]->getName().Chars()) == "wscan") scanner = Project()->getNodes()[i];
    ASSERT_TRUE(scanner);
    const DialogRow rows[] = {
        {"section properties", [&] { desk::SectionMenu(frame, 1, 3); }, {dev + ".cdev.eltlist[1].length"}},
        {"device options",
         WindowMenu(device, "Edit", "Options"),
         {dev + ".lambda", dev + ".prop_tolerance", dev + ".subtemp", dev + ".pswidth"}},
        {"the device's mode list builder",
         WindowMenu(device, "Edit", "MOLAB options"),
         {dev + ".mlp.nx", dev + ".mlp.ny", dev + ".mlp.maxnmodes", dev + ".mlp.evstart", dev + ".mlp.evend"}},
        {"guide scanner options",
         WindowMenu(scanner, "Edit", "Options"),
         {scan + ".minstep", scan + ".kinktol", scan + ".modetol"}},
    };
    for (const DialogRow& r : rows) Walk(r);
}

// The rib's Solver > Options.
TEST_F(DialogFields, SolverOptions)
{
    OpenExample("waveguides/si_rib.prj");
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
    const std::string mlp = "app.subnodes[1].subnodes[1].evlist.mlp";
    Walk({"solver options",
          [&] { desk::Menu(WindowOf(Guide()), "Solver", "Options"); },
          {mlp + ".nx", mlp + ".ny", mlp + ".maxnmodes", mlp + ".mintefrac", mlp + ".maxtefrac", mlp + ".evstart",
           mlp + ".evend"}});
}

// A layout's editor and its options.
TEST_F(DialogFields, LayoutDialogs)
{
    OpenExample("waveguides/u_slab3.prj");
    const int before = Project()->getNodes().size();
    winenv::Run("app.subnodes[1].addsubnode(\"SVLayoutNode\",\"lay\")");
    ASSERT_EQ(Project()->getNodes().size(), before + 1);
    const std::string lay = "app.subnodes[1].subnodes[" + std::to_string(before + 1) + "]";
    for (const char* c : {".cdev.width = 20", ".cdev.height = 4", ".svp.lambda = 1.55", ".mlp.nx = 20",
                          ".mlp.maxnmodes = 2"})
        winenv::Run(lay + c);
    zrProjectNode* node = Project()->getNodes()[before + 1];
    ASSERT_TRUE(node->IsKindOf(SVLayoutNode::getStaticClassInfo()));
    ASSERT_NO_FATAL_FAILURE(OpenWindowOf(node));
    WindowOf(node)->SetSize(300, 40, 900, 560);
    desk::Settle();
    const DialogRow rows[] = {
        {"layout editor", WindowMenu(node, "Edit", "Layout"), {lay + ".cdev.width", lay + ".cdev.height"}},
        {"layout options",
         WindowMenu(node, "Edit", "Options"),
         {lay + ".svp.lambda", lay + ".mlp.maxnmodes", lay + ".mlp.nx", lay + ".mlp.evstart", lay + ".mlp.evend"}},
    };
    for (const DialogRow& r : rows) Walk(r);
}

}  // namespace
