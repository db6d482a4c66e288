// Every numeric field of every settings dialog (an OK that takes it, a
// Cancel that drops it) the program's windows open from their menus, given
// each of four texts a user may leave there: nothing, a negative number, a
// huge number and a word.  The dialogs are found from the program's own
// tables: each node's window of an example project (and of the node kinds
// no example holds) is opened and each item of its menu bar chosen once,
// every dialog it opens cancelled unseen (a command that opened none, or
// changed the project, is undone by opening the project again); a dialog
// whose bindings hold a number field showing a number is kept, with the
// command path of each field bound to a value the node publishes.  Each
// kept dialog is then opened as a user opens it, the menu by the keyboard,
// and each text typed into the real field and OK clicked.  Either the
// dialog refuses it (one message that names the field by its label, never
// by a control name, the dialog still open, the project unchanged; the next
// text goes into the same opening) or it takes a number, which then
// reaches the object: a field with a command path holds the number typed,
// which the dialog opened again shows and whose command takes it; any other
// field's number is what the project's saved text gained by the OK, or,
// for a setting the project does not keep (a print's, an export's), one
// within the range its dialog declares for it, as no command checks it.
// Refused texts leave a field with no command path showing what it did
// when the dialog is opened again.  A text that is no number is never
// taken.  Each suite is a program run of its own, so that they run side by
// side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/textctrl.h>
#include <wx/textentry.h>

#include "../../../inprocess_app.h"
#include "../../../window_env.h"
#include "../desktop_fixture.h"
#include "../section_menu.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/shell/cmdialog.h"
#include "tessolan/windows/devicewindow/svdeviceframe.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/dialogs/ddialog.h"
#include "zrcore/object/zrcommandelt.h"

namespace {

struct DialogRow {
    std::string what;
    std::function<void()> open;        // the user's way to the dialog
    std::vector<std::string> values;   // what the dialog edits, read by command
    std::map<std::string, std::string> pathOf;  // a field's own value, by its control's name
    std::string node;                  // the node whose values the fields are bound to
    const char* ok = "IDOK";
    const char* cancel = "IDCANCEL";
    std::set<std::string> ranged{};  // the fields whose dialog declares the numbers they take
};

// The texts every numeric field is given.
const char* const kTexts[] = {"", "-3", "1e300", "abc"};

bool IsNumberKind(int kind)
{
    switch (kind) {
        case DDK_INT_TEXT:
        case DDK_SHORT_TEXT:
        case DDK_DOUBLE:
        case DDK_FLOAT:
        case DDK_INT:
        case DDK_SHORT:
        case DDK_PARAM_INT:
        case DDK_PARAM_DOUBLE:
        case DDK_PARAM_FLOAT:
            return true;
        default:
            return false;
    }
}

// The number bindings of a dialog and of its slave panels: control name and
// the variable bound; in *ranged the names of those given a range.
void NumberBindings(wxWindow* w, std::vector<std::pair<std::string, const void*>>& out,
                    std::set<std::string>* ranged = nullptr)
{
    auto* b = dynamic_cast<DDialogB*>(w);
    if (b)
        for (const DDparm* p = b->FirstBinding(); p; p = p->next)
            if (p->name && IsNumberKind(p->kind) && wxDynamicCast(desk::Control(w, p->name), wxTextCtrl)) {
                out.emplace_back(p->name, p->target);
                if (ranged && p->lo <= p->hi) ranged->insert(p->name);
            }
    auto* s = dynamic_cast<DDSlaves*>(w);
    if (s)
        for (int i = 1; i <= s->GetSlaveCount(); ++i)
            if (DPanel* panel = s->GetSlave(i)) NumberBindings(panel, out, ranged);
}

// The words of a saved text, numbers apart from what encloses them.
std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> out;
    std::string w;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) || std::strchr(",;()[]{}=\"<>", c)) {
            if (!w.empty()) out.push_back(w);
            w.clear();
        } else {
            w += c;
        }
    }
    if (!w.empty()) out.push_back(w);
    return out;
}

bool Reads(const std::string& word, double v)
{
    char* end = nullptr;
    const double x = std::strtod(word.c_str(), &end);
    return end && *end == 0 && end != word.c_str() && std::fabs(x - v) <= 1e-9 * std::max(1.0, std::fabs(v));
}

// What a saved text holds after that it did not before: the words between
// the longest common start and the longest common end.
std::vector<std::string> Changed(const std::string& before, const std::string& after)
{
    const std::vector<std::string> a = Words(before), b = Words(after);
    size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
    return std::vector<std::string>(b.begin() + long(head), b.end() - long(tail));
}

// The assignments "path=value" of a command text, spaces dropped.
std::vector<std::string> Assignments(const std::string& text)
{
    std::vector<std::string> out;
    std::string a;
    for (char c : text + "\n") {
        if (c == ';' || c == '\n' || c == '\r') {
            if (a.find('=') != std::string::npos) out.push_back(a);
            a.clear();
        } else if (!std::isspace(static_cast<unsigned char>(c))) {
            a += c;
        }
    }
    return out;
}

bool IsNumberType(int type)
{
    switch (type) {
        case ZRCMD_SHORT:
        case ZRCMD_INT:
        case ZRCMD_FLOAT:
        case ZRCMD_DOUBLE:
        case ZRCMD_PARAM_INT:
        case ZRCMD_PARAM_FLOAT:
        case ZRCMD_PARAM_DOUBLE:
            return true;
        default:
            return false;
    }
}

// The command paths of the numbers an object publishes as its inputs (no
// results, nothing read-only), by the address of the value, objects
// followed a few levels down.
void PublishedPaths(List<ZRCommandElt>& list, const std::string& path, int depth, std::map<const void*, std::string>& out)
{
    for (int i = 1; i <= list.size(); ++i) {
        ZRCommandElt& e = list[i];
        if (e.getNdims() != 0 || e.getType() == ZRCMD_FUNCTION || e.IsResult() || e.IsReadOnly()) continue;
        const std::string name = path + "." + e.getName().Chars();
        if (void* p = e.getScalarPtr())
            if (IsNumberType(e.getType())) out.emplace(p, name);
        if (e.getType() == ZRCMD_OBJECT && depth < 3) {
            List<ZRCommandElt> sub;
            e.getChildList(sub, false);
            PublishedPaths(sub, name, depth + 1, out);
        }
    }
}

// Notes each dialog a menu command opens and cancels it before it shows.
class Peek : public wxModalDialogHook {
public:
    std::vector<std::pair<std::string, const void*>> fields;
    std::string title;
    int opened = 0;

protected:
    int Enter(wxDialog* d) override
    {
        ++opened;
        if (!desk::IsMessageBox(d) && fields.empty() && desk::Control(d, "IDOK") && desk::Control(d, "IDCANCEL")) {
            NumberBindings(d, fields);
            // Only the fields that show a number (a field of a list shows
            // nothing until an entry is chosen).
            fields.erase(std::remove_if(fields.begin(), fields.end(),
                                        [d](const std::pair<std::string, const void*>& f) {
                                            auto* t = wxDynamicCast(desk::Control(d, f.first.c_str()), wxTextCtrl);
                                            double v;
                                            return !t || !t->IsEnabled() || !t->IsEditable() ||
                                                   !t->GetValue().Strip(wxString::both).ToCDouble(&v);
                                        }),
                         fields.end());
            title = std::string(d->GetTitle().utf8_str());
        }
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

// Menu items a walk never chooses: they end the program or its windows.
bool Ends(wxMenuItem* m)
{
    const int id = m->GetId();
    return id == wxID_EXIT || id == wxID_CLOSE || id == wxID_CLOSE_ALL;
}

class FieldWalk : public desk::Fixture {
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
    // The whole project as its file would hold it.
    std::string ProjectText()
    {
        TextBlock b;
        Project()->WriteTB(b);
        return b.getText() ? b.getText() : "";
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
    // The field cleared and text typed in, as a user does it, until the
    // field shows what was typed: on a busy machine the window manager can
    // hand the focus back to the field used before (after a message box
    // closed) once the click was handled, and the keys then went there; a
    // person sees that and types again.
    static void Enter(wxDialog* d, const std::string& field, const std::string& text)
    {
        wxWindow* t = desk::Control(d, field.c_str());
        ASSERT_TRUE(t) << field;
        auto* entry = dynamic_cast<wxTextEntry*>(t);
        for (int tries = 0; tries < 3; ++tries) {
            ASSERT_NO_FATAL_FAILURE(desk::ClickInto(t));
            desk::Sim().Char('a', wxMOD_CONTROL);
            desk::Quiet();
            desk::Sim().Char(WXK_BACK);
            desk::Quiet();
            if (!text.empty()) desk::Sim().Text(text.c_str());
            desk::Quiet();
            if (!entry || std::string(entry->GetValue().utf8_str()) == text) return;
            std::fprintf(stderr, "%s shows \"%s\" after \"%s\" was typed: typed again\n", field.c_str(),
                         std::string(entry->GetValue().utf8_str()).c_str(), text.c_str());
        }
    }

    // The dialog opened, work done in it, and the dialog ended by cancel
    // when the work left it open.
    void InDialog(const DialogRow& row, const std::function<void(wxDialog*)>& work)
    {
        bool reached = false;
        dialogs.answers.push_back([&](wxDialog* d) {
            reached = true;
            work(d);
            if (d->IsModal() && d->IsShown()) desk::Press(d, row.cancel);
        });
        row.open();
        ASSERT_TRUE(desk::Until([&] { return reached && !dialogs.AnyOpen(); })) << Boxes();
        desk::Quiet();
    }

    // The text typed into the open dialog's field and OK clicked; a message
    // box that follows is answered with its OK (or No to a question).
    // Whether the dialog refused it (it is still open), with the boxes shown.
    bool TypeAndOk(wxDialog* d, const DialogRow& row, const std::string& field, const std::string& text,
                   std::vector<std::string>& boxes)
    {
        dialogs.boxes.clear();
        Enter(d, field, text);
        if (::testing::Test::HasFatalFailure()) return true;
        dialogs.answers.push_back(dialogs.Reply({wxID_OK, wxID_NO}));
        desk::Press(d, row.ok);
        desk::Until([&] { return dialogs.answers.empty() || !d->IsModal(); });
        desk::Quiet();
        // No box came: its answer is not wanted.
        if (!dialogs.answers.empty()) dialogs.answers.clear();
        boxes = dialogs.boxes;
        dialogs.boxes.clear();
        return d->IsModal() && d->IsShown();
    }

    // A taken text: the values the object holds are ones its command takes;
    // for a field bound to one of the node's values, that value is the
    // number typed and the dialog opened again shows it, and the old text
    // is then typed back in that opening.  (A field bound to a copy of the
    // dialog's own, or to a list's entry, has no command path of its own.)
    // The number reaches the object: a field with no command path of its
    // own (a copy the dialog edits, a list's entry) is found in the saved
    // project, whose change by the OK holds the number typed; a field whose
    // old text already read as that number leaves the project as it was.
    void CheckTaken(const DialogRow& row, const std::string& field, const std::string& text, const std::string& old,
                    const std::vector<std::string>& before, const std::string& saved, const std::string& command)
    {
        double typed = 0;
        const bool isNumber = wxString(text).ToCDouble(&typed);
        EXPECT_TRUE(isNumber) << "a text that is no number was taken; the values now read "
                              << ::testing::PrintToString(Values(row));
        bool shownOnly = false;
        if (isNumber && !row.pathOf.count(field)) {
            const std::vector<std::string> changed = Changed(saved, ProjectText());
            double was = NAN;
            const bool same = wxString::FromUTF8(old.c_str()).ToCDouble(&was) &&
                              std::fabs(was - typed) <= 1e-9 * std::max(1.0, std::fabs(typed));
            // The assignment the dialog's OK ran for this field, read back.
            std::string assigned, held;
            for (const std::string& a : Assignments(command))
                if (Reads(a.substr(a.find('=') + 1), typed)) assigned = a.substr(0, a.find('='));
            if (!assigned.empty()) held = Ask(assigned);
            if (same) {
                EXPECT_TRUE(changed.empty()) << "typed the value shown, the project changed by "
                                             << ::testing::PrintToString(changed);
                ++reach.held;
            } else if (std::any_of(changed.begin(), changed.end(),
                                   [typed](const std::string& w) { return Reads(w, typed); })) {
                ++reach.held;
            } else if (!assigned.empty()) {
                EXPECT_TRUE(Reads(held, typed)) << "typed " << text << ", " << assigned << " holds " << held;
                ++reach.held;
            } else if (changed.empty()) {
                // Settings the project does not keep (a print's, an
                // export's): the dialog opened again shows them.  No
                // command stands between them and what uses them, so the
                // dialog itself says which numbers they take.
                shownOnly = true;
                EXPECT_TRUE(row.ranged.count(field))
                    << "typed " << text << ", taken by a setting no command checks and its dialog gives no range";
            } else {
                ADD_FAILURE() << "typed " << text << " over " << old << ", OK taken, the saved project changed by "
                              << ::testing::PrintToString(changed);
            }
        } else if (isNumber) {
            ++reach.held;
        }
        const std::vector<std::string> now = Values(row);
        for (size_t k = 0; k < now.size(); ++k) {
            if (now[k] == before[k]) continue;
            std::string error;
            Ask(row.values[k] + "=" + (now[k].empty() ? std::string("\"\"") : now[k]), &error);
            EXPECT_EQ(error, "") << row.values[k] << " now holds \"" << now[k] << "\", which its command refuses";
        }
        const auto own = row.pathOf.find(field);
        if (isNumber && own != row.pathOf.end()) {
            const std::string held = Ask(own->second);
            double v = NAN;
            EXPECT_TRUE(wxString::FromUTF8(held.c_str()).ToCDouble(&v) &&
                        std::fabs(v - typed) <= 1e-9 * std::max(1.0, std::fabs(typed)))
                << "typed " << text << ", " << own->second << " holds " << held;
        }
        if (own == row.pathOf.end() && !row.node.empty() && !shownOnly) return;
        if (shownOnly) ++reach.shown;
        ++reach.checked;
        InDialog(row, [&](wxDialog* d) {
            const std::string again = Shown(d, field);
            double shown = NAN;
            EXPECT_TRUE(wxString::FromUTF8(again.c_str()).ToCDouble(&shown) && shown == typed)
                << "typed " << text << ", the dialog shows " << again;
            std::vector<std::string> boxes;
            EXPECT_FALSE(TypeAndOk(d, row, field, old, boxes)) << "the old text " << old << " was refused";
        });
        if (shownOnly) {
            // What that OK then does (the print) is the command's.
            desk::Quiet();
            dialogs.unanswered = 0;
            dialogs.titles.clear();
        }
        EXPECT_EQ(Values(row), before) << "the old text did not bring the values back";
    }

    void Walk(const DialogRow& given)
    {
        SCOPED_TRACE(given.what);
        DialogRow row = given;
        std::vector<std::string> fields;
        InDialog(row, [&](wxDialog* d) {
            NumericFields(d, fields);
            std::vector<std::pair<std::string, const void*>> bound;
            NumberBindings(d, bound, &row.ranged);
            zrProjectNode* owner = row.node.empty() ? nullptr : Named(row.node);
            const std::map<const void*, std::string> paths =
                owner ? Published(owner) : std::map<const void*, std::string>();
            for (const auto& b : bound) {
                const auto at = paths.find(b.second);
                if (at != paths.end() && !row.pathOf.count(b.first)) row.pathOf[b.first] = at->second;
            }
            for (const auto& f : row.pathOf)
                if (std::find(row.values.begin(), row.values.end(), f.second) == row.values.end())
                    row.values.push_back(f.second);
        });
        EXPECT_FALSE(fields.empty()) << "no numeric field found";
        ++reach.dialogs;
        const int nodes = Project()->getNodes().size();
        // A field with no command path of its own whose every text was
        // refused, and what it showed: the next opening shows it again (a
        // setting the project does not keep is seen nowhere else).
        std::string refusedField, refusedOld;
        const auto keptOut = [&](wxDialog* d) {
            if (refusedField.empty()) return;
            EXPECT_EQ(Shown(d, refusedField), refusedOld) << refusedField << ": a refused text reached the setting";
            ++reach.keptOut;
            refusedField.clear();
        };
        for (const std::string& field : fields) {
            ++reach.fields;
            std::vector<std::string> pending(std::begin(kTexts), std::end(kTexts));
            while (!pending.empty() && !HasFatalFailure()) {
                // As many texts as the dialog refuses in one opening; one it
                // takes ends the opening.
                std::string taken, old, saved, command;
                bool tookOne = false;
                std::vector<std::string> before;
                InDialog(row, [&](wxDialog* d) {
                    keptOut(d);
                    old = Shown(d, field);
                    while (!pending.empty()) {
                        const std::string text = pending.front();
                        pending.erase(pending.begin());
                        SCOPED_TRACE(field + " given \"" + text + "\"");
                        ++reach.texts;
                        before = Values(row);
                        const std::string state = ProjectText();
                        std::vector<std::string> boxes;
                        const bool refused = TypeAndOk(d, row, field, text, boxes);
                        if (HasFatalFailure()) return;
                        for (const std::string& b : boxes)
                            EXPECT_EQ(b.find("IDC_"), std::string::npos) << "a message names a control: " << b;
                        if (!refused) {
                            taken = text;
                            saved = state;
                            if (auto* cm = dynamic_cast<CMDialog*>(d)) command = cm->LastCommandText().Chars();
                            tookOne = true;
                            return;
                        }
                        EXPECT_EQ(boxes.size(), 1u) << "refused without a message\n" << Boxes();
                        EXPECT_EQ(Values(row), before) << "a refused text changed a value";
                        EXPECT_TRUE(ProjectText() == state) << "a refused text changed the project";
                    }
                });
                if (tookOne) {
                    // What the dialog's OK then does (a print, with the
                    // printer's complaint) is answered by cancel: it is the
                    // command's, not the field's.
                    desk::Quiet();
                    dialogs.unanswered = 0;
                    dialogs.titles.clear();
                    SCOPED_TRACE(field + " given \"" + taken + "\"");
                    CheckTaken(row, field, taken, old, before, saved, command);
                    // A dialog whose OK made a node (an intermediate guide)
                    // leaves the project as it was opened again.
                    if (Project()->getNodes().size() != nodes && reopen) {
                        ASSERT_NO_FATAL_FAILURE(Reopen(reopen));
                    }
                } else if (!row.pathOf.count(field) && !HasFatalFailure()) {
                    refusedField = field;
                    refusedOld = old;
                }
            }
        }
        if (!refusedField.empty() && !HasFatalFailure()) InDialog(row, keptOut);
        EXPECT_EQ(zrerr(), 0) << zrerr().chars();
        zrerr().reset();
        EXPECT_EQ(dialogs.unanswered, 0) << "dialogs no step expected: " << ::testing::PrintToString(dialogs.titles);
        dialogs.unanswered = 0;
        dialogs.titles.clear();
    }

    // The command path of node (a node of the open project).
    static std::string PathOf(zrProjectNode* node)
    {
        return "app.subnodes[1].findnode(\"" + std::string(node->getName().Chars()) + "\")";
    }
    zrProjectNode* Named(const std::string& name)
    {
        for (int i = 1; i <= Project()->getNodes().size(); ++i)
            if (name == Project()->getNodes()[i]->getName().Chars()) return Project()->getNodes()[i];
        return nullptr;
    }
    // What the node publishes, by the values' addresses.
    static std::map<const void*, std::string> Published(zrProjectNode* node)
    {
        std::map<const void*, std::string> out;
        List<ZRCommandElt> top;
        node->getChildList(top, false);
        PublishedPaths(top, PathOf(node), 0, out);
        return out;
    }
    // The project as the test opened it, every change a menu command made
    // to it gone.
    void Reopen(const std::function<void()>& setup)
    {
        Manager()->ProjectCloseAll();
        desk::Quiet();
        ASSERT_EQ(Manager()->getNodes().size(), 0);
        // The windows the command opened are gone first (a text editor of
        // the project's holds it until it is deleted).
        ASSERT_TRUE(desk::Until([] {
            for (wxWindow* w : wxTopLevelWindows)
                if (w->IsBeingDeleted()) return false;
            return true;
        }));
        CopyExamples();
        // The project is opened by the manager (no file chooser: a walk opens
        // it again many times, and the chooser is tested elsewhere); a
        // refused opening goes the user's way, through File > Open.
        if (!Manager()->ProjectOpen(projectFile.c_str(), "")) {
            std::fprintf(stderr, "the project did not open directly: %s\n", zrerr().chars());
            zrerr().reset();
            ASSERT_NO_FATAL_FAILURE(OpenProject(projectFile));
        }
        ASSERT_EQ(Manager()->getNodes().size(), 1);
        if (setup) setup();
        desk::Quiet();
    }

    // The settings dialogs with number fields (an OK that takes them and a
    // Cancel that drops them) that the items of the node's window's menu
    // bar open, each with the user's way to it: the window opened from the
    // tree when it is not on the screen, the menu by the keyboard.  A
    // command that changed the project is undone by opening it again.
    void MenuDialogs(const std::string& name, const std::function<void()>& open, std::vector<DialogRow>& rows,
                     std::set<std::string>& titles)
    {
        zrProjectNode* node = Named(name);
        ASSERT_TRUE(node) << name;
        if (!desk::OnScreen(WindowOf(node))) {
            ASSERT_NO_FATAL_FAILURE(OpenWindowOf(node));
        }
        wxMenuBar* bar = WindowOf(node)->GetMenuBar();
        if (!bar) return;
        std::vector<std::pair<std::string, std::string>> items;
        for (size_t m = 0; m < bar->GetMenuCount(); ++m)
            for (wxMenuItem* item : bar->GetMenu(m)->GetMenuItems())
                if (!item->IsSeparator() && !item->IsSubMenu() && !Ends(item))
                    items.emplace_back(std::string(bar->GetMenuLabelText(m).utf8_str()),
                                       std::string(item->GetItemLabelText().utf8_str()));
        for (const auto& [title, label] : items) {
            node = Named(name);
            ASSERT_TRUE(node) << name;
            if (!desk::OnScreen(WindowOf(node))) {
            ASSERT_NO_FATAL_FAILURE(OpenWindowOf(node));
        }
            wxFrame* frame = WindowOf(node);
            wxMenuBar* b = frame->GetMenuBar();
            const int at = b->FindMenu(wxString::FromUTF8(title.c_str()));
            if (at == wxNOT_FOUND) continue;
            wxMenu* menu = b->GetMenu(size_t(at));
            const int id = menu->FindItem(wxString::FromUTF8(label.c_str()));
            wxMenuItem* item = id == wxNOT_FOUND ? nullptr : menu->FindItem(id);
            if (!item) continue;
            menu->UpdateUI(frame->GetEventHandler());
            if (!item->IsEnabled()) continue;
            const std::vector<wxWindow*> tops(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
            Peek peek;
            peek.Register();
            wxCommandEvent e(wxEVT_MENU, id);
            e.SetEventObject(frame);
            frame->GetEventHandler()->ProcessEvent(e);
            desk::Quiet();
            peek.Unregister();
            // A window the command opened is closed again.
            for (wxWindow* w : wxTopLevelWindows)
                if (std::find(tops.begin(), tops.end(), w) == tops.end() && !wxDynamicCast(w, wxDialog) && w->IsShown())
                    w->Close(true);
            desk::Quiet();
            zrerr().reset();
            // A command that opened no dialog did something else, which may
            // have changed the project.
            auto* project = dynamic_cast<zrProject*>(Project());
            const bool changed = peek.opened == 0 || Manager()->getNodes().size() != 1 || !project || project->getDirty();
            std::fprintf(stderr, "menu %s > %s: %d dialog(s)%s%s\n", title.c_str(), label.c_str(), peek.opened,
                         peek.fields.empty() ? "" : (", number fields in \"" + peek.title + "\"").c_str(),
                         changed ? ", the project changed" : "");
            if (changed) {
            ASSERT_NO_FATAL_FAILURE(Reopen(open));
        }
            if (peek.fields.empty() || !titles.insert(peek.title).second) continue;
            DialogRow row;
            row.what = name + ": " + title + " > " + label + " (\"" + peek.title + "\")";
            row.node = name;
            row.open = [this, name, title = title, label = label] {
                zrProjectNode* n = Named(name);
                ASSERT_TRUE(n) << name;
                if (!desk::OnScreen(WindowOf(n))) {
                    // The tree in front first: another node's window may lie
                    // over it.
                    ASSERT_NO_FATAL_FAILURE(desk::Activate(main));
                    ASSERT_NO_FATAL_FAILURE(OpenWindowOf(n));
                }
                desk::Menu(WindowOf(n), title.c_str(), label.c_str());
            };
            rows.push_back(row);
        }
    }

    // Every settings dialog with number fields of the windows of every
    // node of the project open() opens walked, in a project opened afresh.
    // share of shares: the dialogs found walked are every shares-th from
    // the share-th on (a long walk split between suites that run side by
    // side).
    void WalkProject(const std::string& example, const std::function<void()>& open = {},
                     const std::function<bool(zrProjectNode*)>& walked = {}, size_t share = 0, size_t shares = 1)
    {
        OpenExample(example);
        if (open) open();
        if (HasFatalFailure()) return;
        std::vector<std::string> names;
        for (int i = 1; i <= Project()->getNodes().size(); ++i)
            if (!walked || walked(Project()->getNodes()[i])) names.push_back(Project()->getNodes()[i]->getName().Chars());
        std::vector<DialogRow> rows;
        std::set<std::string> titles;
        for (const std::string& name : names) {
            ASSERT_NO_FATAL_FAILURE(MenuDialogs(name, open, rows, titles));
        }
        ASSERT_NO_FATAL_FAILURE(Reopen(open));
        reopen = open ? open : std::function<void()>([] {});
        dialogs.titles.clear();
        dialogs.boxes.clear();
        dialogs.unanswered = 0;
        for (size_t k = share; k < rows.size(); k += shares) Walk(rows[k]);
    }
    // A node of kind added to the project by command, its name.
    zrProjectNode* AddNode(const char* kind, const char* name)
    {
        const int before = Project()->getNodes().size();
        winenv::Run(std::string("app.subnodes[1].addsubnode(\"") + kind + "\",\"" + name + "\")");
        EXPECT_EQ(Project()->getNodes().size(), before + 1);
        return Project()->getNodes().size() > before ? Project()->getNodes()[before + 1] : nullptr;
    }

    void TearDown() override
    {
        std::fprintf(stderr,
                     "reach: %d dialogs, %d fields, %d texts (%d taken and checked against the object; %d taken that the "
                     "project does not keep, shown again by the dialog; %d shown again in all; %d fields with no command "
                     "path shown again as they were after every text was refused)\n",
                     reach.dialogs, reach.fields, reach.texts, reach.held, reach.shown, reach.checked, reach.keptOut);
        desk::Fixture::TearDown();
    }

    std::function<void()> reopen;  // what the project's opening adds to the file's
    struct {
        int dialogs = 0, fields = 0, texts = 0, checked = 0, held = 0, shown = 0, keptOut = 0;
    } reach;
};

// Each suite its own program run, so that they run side by side.
class FieldsDevice : public FieldWalk {};
class FieldsDeviceHalf : public FieldWalk {};
class FieldsRib : public FieldWalk {};
class FieldsWire : public FieldWalk {};
class FieldsFibre : public FieldWalk {};
class FieldsSlab : public FieldWalk {};

// The device example's window, in two halves, and a section's properties
// from its right-click menu.  (The device's guides are of the kinds the
// other suites walk.)
bool IsDevice(zrProjectNode* n) { return n->IsKindOf(SVDeviceNode::getStaticClassInfo()); }

TEST_F(FieldsDevice, EveryWindowsDialogs)
{
    OpenExample("devices/u_device.prj");
    zrProjectNode* device = NodeOfKind<SVDeviceNode>();
    ASSERT_TRUE(device);
    ASSERT_NO_FATAL_FAILURE(OpenWindowOf(device));
    auto* frame = dynamic_cast<SVDeviceFrame*>(WindowOf(device));
    ASSERT_TRUE(frame);
    frame->SetSize(300, 40, 960, 700);
    desk::Quiet();
    const std::string dev = PathOf(device);
    // The section's length is an entry of the device's list: its path given.
    Walk({"section properties", [&] { desk::SectionMenu(frame, 1, 3); }, {dev + ".cdev.eltlist[1].length"}, {}, ""});
    Manager()->ProjectCloseAll();
    desk::Quiet();
    WalkProject("devices/u_device.prj", {}, IsDevice, 0, 2);
}

TEST_F(FieldsDeviceHalf, EveryWindowsDialogs) { WalkProject("devices/u_device.prj", {}, IsDevice, 1, 2); }

TEST_F(FieldsRib, EveryWindowsDialogs)
{
    WalkProject("waveguides/si_rib.prj");
}

TEST_F(FieldsWire, EveryWindowsDialogs)
{
    WalkProject("waveguides/si_wire_mwg.prj");
}

TEST_F(FieldsFibre, EveryWindowsDialogs)
{
    WalkProject("waveguides/smf_fibre.prj");
}

// The slab example with the node kinds no example holds: a layout and the
// two scanners.
TEST_F(FieldsSlab, EveryWindowsDialogs)
{
    WalkProject("waveguides/u_slab3.prj", [this] {
        zrProjectNode* lay = AddNode("SVLayoutNode", "lay");
        ASSERT_TRUE(lay);
        for (const char* c : {".cdev.width = 20", ".cdev.height = 4", ".svp.lambda = 1.55", ".mlp.nx = 20",
                              ".mlp.maxnmodes = 2"})
            winenv::Run(PathOf(lay) + c);
        ASSERT_TRUE(AddNode("WGScanNode", "wscan"));
        ASSERT_TRUE(AddNode("SVScanNode", "dscan"));
        // What the commands changed is the project as opened.
        Project()->MarkDirty(false);
    });
}

}  // namespace
