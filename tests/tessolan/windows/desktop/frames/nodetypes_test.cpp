// The node types the program registers: their display names, the nodes
// each kind may hold, the block types they are stored under (project files
// rely on those) and their tree icons; a note added under a device from
// the tree's right-click menu as a user adds it; and every shipped project
// opened by the program keeps every node its file holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include "../../../inprocess_app.h"
#include "../../../window_env.h"
#include "../desktop_fixture.h"
#include "frames_support.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/devices/svlayoutnode.h"
#include "tessolan/devices/svscannode.h"
#include "tessolan/devices/wgscannode.h"
#include "tessolan/shell/tsproject.h"
#include "tessolan/waveguides/fwguide.h"
#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/app/zrtreeview.h"
#include "zrcore/project/zrnodetype.h"
#include "zrcore/project/zrnotesnode.h"
#include "zrcore/project/zrproject.h"
#include "zrcore/project/zrscriptnode.h"

namespace nodetypes {

namespace fs = std::filesystem;

class NodeTypes : public desk::Fixture {
protected:
    zrMetaDataTable& Table() { return Manager()->getMetaDataTable(); }
    // The display names of the kinds a node of class c may hold, in the
    // order they were registered, the plug-in's own left out.
    std::vector<std::string> Children(zrClassInfo* c)
    {
        List<const char*> names;
        Table().FindChildNames(c, names);
        std::vector<std::string> out;
        for (int i = 1; i <= names.size(); ++i)
            if (kMain.count(names[i])) out.push_back(names[i]);
        return out;
    }
    const std::set<std::string> kMain = {"Variables",        "Notes",         "Script",        "SWG Waveguide",
                                         "WG Scanner",       "RWG Waveguide", "MWG Waveguide", "FWG Waveguide",
                                         "SORVANTE Device",  "SORVANTE Layout", "SORVANTE Scanner"};
};

TEST_F(NodeTypes, NamesPlacesBlockTypesAndIcons)
{
    // The kinds in the order of registration, each under its display name
    // and stored under its own block type, as files written before hold it.
    struct Kind {
        zrClassInfo* c;
        const char* label;
        const char* block;
    };
    const Kind kinds[] = {
        {&FMMProject::cinfo_FMMProject, "Tessolan Project", "tessolan_prj"},
        {&wgSlabWGNode::cinfo_wgSlabWGNode, "SWG Waveguide", "slabwgNode"},
        {&WGScanNode::cinfo_WGScanNode, "WG Scanner", "WGScanNode"},
        {&RWGuideNode::cinfo_RWGuideNode, "RWG Waveguide", "rwguideNode"},
        {&MWGuideNode::cinfo_MWGuideNode, "MWG Waveguide", "mwguideNode"},
        {&FWGuideNode::cinfo_FWGuideNode, "FWG Waveguide", "fwguideNode"},
        {&SVDeviceNode::cinfo_SVDeviceNode, "SORVANTE Device", "SVdeviceNode"},
        {&SVLayoutNode::cinfo_SVLayoutNode, "SORVANTE Layout", "SVLayoutNode"},
        {&SVScanNode::cinfo_SVScanNode, "SORVANTE Scanner", "SVScanNode"},
    };
    std::vector<int> order;
    zrTreeViewManager* tree = zrTreeViewManager::getTreeViewManager();
    ASSERT_TRUE(tree);
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.label);
        zrMetaData* md = Table().FindMetaDataByClassInfo(k.c);
        ASSERT_TRUE(md);
        EXPECT_EQ(std::string(md->label.Chars()), k.label);
        ASSERT_TRUE(md->sig.type);
        EXPECT_EQ(std::string(md->sig.type), k.block);
        EXPECT_EQ(Table().FindMetaDataByBlockType(k.block), md);
        EXPECT_GE(tree->FindIconIndex(md->label), 0) << "no tree icon";
        int at = 0;
        for (List_element<zrMetaData*>* e = Table().getMetaData().first_element(); e && e->value != md; e = e->next)
            ++at;
        order.push_back(at);
    }
    for (size_t i = 1; i < order.size(); ++i) EXPECT_LT(order[i - 1], order[i]) << kinds[i].label;

    // What each kind may hold.
    struct Place {
        zrClassInfo* parent;
        std::vector<std::string> kids;
    };
    const Place places[] = {
        {&FMMProject::cinfo_FMMProject,
         {"Variables", "Notes", "Script", "SWG Waveguide", "WG Scanner", "RWG Waveguide", "MWG Waveguide",
          "FWG Waveguide", "SORVANTE Device", "SORVANTE Layout", "SORVANTE Scanner"}},
        // (a guide is a kind of project: the guides' own place)
        {&RWGuideNode::cinfo_RWGuideNode,
         {"Notes", "Script", "SWG Waveguide", "RWG Waveguide", "MWG Waveguide", "FWG Waveguide"}},
        {&MWGuideNode::cinfo_MWGuideNode,
         {"Notes", "Script", "SWG Waveguide", "RWG Waveguide", "MWG Waveguide", "FWG Waveguide"}},
        {&SVDeviceNode::cinfo_SVDeviceNode,
         {"Notes", "Script", "SWG Waveguide", "RWG Waveguide", "MWG Waveguide", "FWG Waveguide", "SORVANTE Device",
          "SORVANTE Layout"}},
        {&SVLayoutNode::cinfo_SVLayoutNode, {"Notes", "Script"}},
        {&SVScanNode::cinfo_SVScanNode, {"Notes", "Script", "SORVANTE Device", "SORVANTE Layout"}},
        {&WGScanNode::cinfo_WGScanNode, {"Notes", "Script", "RWG Waveguide", "MWG Waveguide", "FWG Waveguide"}},
        {&zrScriptNode::cinfo_zrScriptNode, {"Notes", "Script"}},
    };
    for (const Place& p : places) EXPECT_EQ(Children(p.parent), p.kids) << p.parent->name;
}

// Right click on the device in the tree, Add > Notes, the name typed into
// the prompt: the note stands in the device.
TEST_F(NodeTypes, NoteAddedUnderADeviceFromTheTree)
{
    ASSERT_NO_FATAL_FAILURE(OpenExample("devices/u_device.prj"));
    zrProjectNode* device = NodeOfKind<SVDeviceNode>();
    ASSERT_TRUE(device);
    wxTreeCtrl* tree = Tree();
    tree->Expand(ItemOf(Project()));
    desk::Settle(5);
    ASSERT_NO_FATAL_FAILURE(desk::Click(tree, LabelOf(device)));
    ASSERT_TRUE(desk::Until([&] { return tree->GetSelection() == ItemOf(device); }));

    // The menu as it opens: Add, then Notes in it, reached with the keys.
    bool opened = false, clicked = false, failedMenu = false;
    std::vector<std::string> added;
    auto onOpen = [&](wxMenuEvent& e) {
        e.Skip();
        if (opened || !e.IsPopup() || !e.GetMenu()) return;
        opened = true;
        wxMenuItem* addItem = nullptr;
        for (wxMenuItem* m : e.GetMenu()->GetMenuItems())
            if (m->GetItemLabelText() == "Add") addItem = m;
        wxMenuItem* notes = nullptr;
        if (addItem && addItem->GetSubMenu())
            for (wxMenuItem* m : addItem->GetSubMenu()->GetMenuItems()) {
                added.push_back(std::string(m->GetItemLabelText().utf8_str()));
                if (m->GetItemLabelText() == "Notes" && !notes) notes = m;
            }
        wxTheApp->CallAfter([menu = e.GetMenu(), addItem, notes, &clicked, &failedMenu] {
            // The keys as the toolkit counts the items: the ones it can
            // select (shown, not greyed, no separators), as they stand now
            // that the menu's update handlers have run.
            auto position = [](wxMenu* m, wxMenuItem* target) {
                int k = 0;
                for (wxMenuItem* i : m->GetMenuItems()) {
                    GtkWidget* w = i->GetMenuItem();
                    if (i->IsSeparator() || !w || !gtk_widget_get_visible(w) || !gtk_widget_is_sensitive(w)) continue;
                    ++k;
                    if (i == target) return k;
                }
                return -1;
            };
            const int addAt = addItem ? position(menu, addItem) : -1;
            const int notesAt = notes ? position(addItem->GetSubMenu(), notes) : -1;
            if (addAt < 0 || notesAt < 0) {
                desk::Sim().Char(WXK_ESCAPE);
                failedMenu = true;
                return;
            }
            for (int i = 0; i < addAt; ++i) desk::Sim().Char(WXK_DOWN);
            desk::Sim().Char(WXK_RIGHT);
            for (int i = 1; i < notesAt; ++i) desk::Sim().Char(WXK_DOWN);
            desk::Sim().Char(WXK_RETURN);
            clicked = true;
        });
    };
    wxWindow* target = tree;
    tree->Bind(wxEVT_MENU_OPEN, onOpen);
    main->Bind(wxEVT_MENU_OPEN, onOpen);
    dialogs.answers.push_back([this](wxDialog* d) {
        auto* text = desk::FirstChild<wxTextCtrl>(d);
        ASSERT_TRUE(text) << "the dialog \"" << d->GetTitle().utf8_str() << "\" (" << desk::KindOf(d)
                          << ") has no field\n" << Boxes();
        ASSERT_NO_FATAL_FAILURE(desk::Click(text));
        desk::Sim().Char('a', wxMOD_CONTROL);
        desk::Settle(2);
        desk::Sim().Text("devnotes");
        ASSERT_TRUE(desk::Until([&] { return text->GetValue() == "devnotes"; }));
        ASSERT_NO_FATAL_FAILURE(desk::Click(d->FindWindow(wxID_OK)));
        ASSERT_TRUE(desk::Until([&] { return !d->IsModal(); })) << "OK did not end the prompt";
    });
    ASSERT_TRUE(desk::PointerTo(target->ClientToScreen(LabelOf(device))));
    desk::Sim().MouseClick(wxMOUSE_BTN_RIGHT);
    const bool ok =
        desk::Until([&] { return (opened && dialogs.answers.empty() && !dialogs.AnyOpen()) || failedMenu; });
    tree->Unbind(wxEVT_MENU_OPEN, onOpen);
    main->Unbind(wxEVT_MENU_OPEN, onOpen);
    std::string offered;
    for (const std::string& a : added) offered += "[" + a + "]";
    ASSERT_TRUE(ok) << "the right click and Add > Notes asked for no name (menu " << (opened ? "opened" : "not opened")
                    << ", Notes " << (clicked ? "chosen" : "not chosen") << ", Add offers " << offered << ")\n"
                    << Boxes();
    EXPECT_TRUE(clicked);
    EXPECT_EQ(added, (std::vector<std::string>{"Notes", "Script", "SWG Waveguide", "RWG Waveguide", "MWG Waveguide",
                                                "FWG Waveguide", "SORVANTE Device", "SORVANTE Layout"}));
    ASSERT_TRUE(desk::Until([&] { return device->FindNode("devnotes", nullptr, nullptr) != nullptr; }))
        << "no note in the device\n" << Boxes();
    EXPECT_TRUE(device->FindNode("devnotes", nullptr, nullptr)->IsKindOf(zrNotesNode::getStaticClassInfo()));
    tree->Expand(ItemOf(device));
    desk::Settle();
    EXPECT_GT(inproc::Screenshot(main, "nodetypes_device_note.png"), 3);
}

// The nodes a project file holds: each "begin <type(...)> "name"" block of
// a registered node kind, by its path of names from the project down.
std::set<std::string> NodesInFile(const fs::path& file, zrMetaDataTable& table)
{
    std::ifstream in(file);
    std::string line;
    std::vector<std::string> stack;  // names of the open blocks ("" for data blocks)
    std::set<std::string> out;
    const std::regex begin(R"(^\s*begin\s+<([A-Za-z_0-9]+)\([^)]*\)>\s*(\"([^\"]*)\")?)");
    const std::regex end(R"(^\s*end\s*$)");
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, begin)) {
            const bool node = table.FindMetaDataByBlockType(ZRString(m[1].str().c_str())) != nullptr && m[3].matched;
            stack.push_back(node ? m[3].str() : "");
            if (node && stack.size() > 1) {
                std::string path;
                bool inData = false;
                for (size_t i = 0; i + 1 < stack.size(); ++i) inData = inData || stack[i].empty();
                if (inData) continue;
                for (size_t i = 1; i < stack.size(); ++i) path += "/" + stack[i];
                out.insert(path);
            }
        } else if (std::regex_search(line, m, end) && !stack.empty()) {
            stack.pop_back();
        }
    }
    return out;
}

void NodesInTree(zrProjectNode* n, const std::string& path, std::set<std::string>& out)
{
    for (int i = 1; i <= n->getNodes().size(); ++i) {
        zrProjectNode* c = n->getNodes()[i];
        const std::string p = path + "/" + c->getName().Chars();
        out.insert(p);
        NodesInTree(c, p, out);
    }
}

TEST_F(NodeTypes, EveryShippedProjectOpensWithAllItsNodes)
{
    std::vector<fs::path> files;
    for (const fs::path& root : {fs::path(ZR_SOURCE_DIR) / "examples", fs::path(ZR_SOURCE_DIR) / "tests" / "data"})
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file() && e.path().extension() == ".prj") files.push_back(e.path());
    ASSERT_GE(files.size(), 6u);
    int opened = 0;
    for (const fs::path& f : files) {
        std::ifstream in(f);
        std::stringstream s;
        s << in.rdbuf();
        if (s.str().find("begin <tessolan_prj") == std::string::npos) continue;
        SCOPED_TRACE(f.string());
        const int before = Manager()->getNodes().size();
        winenv::Commands().Execute(("app.openproject(" + std::string(InsertCtlChars(ZRString(f.string().c_str())).Chars()) + ")").c_str());
        const std::string err = zrerr() ? zrerr().chars() : "";
        zrerr().reset();
        ASSERT_EQ(Manager()->getNodes().size(), before + 1) << "not opened: " << err;
        zrProjectNode* project = Manager()->getNodes()[before + 1];
        std::set<std::string> tree;
        NodesInTree(project, "", tree);
        const std::set<std::string> held = NodesInFile(f, Table());
        for (const std::string& p : held) EXPECT_TRUE(tree.count(p)) << p << " was left out";
        Manager()->ProjectClose(static_cast<zrProject*>(project));
        zrerr().reset();
        ++opened;
    }
    EXPECT_GE(opened, 6);
    desk::Settle();
}

// A project written when a device could be placed under a waveguide (the
// tree once let a user add one there): the device inside the guide is read
// with the file, not dropped, though none can be added there now.
TEST_F(NodeTypes, ADeviceAnEarlierVersionPlacedInAGuideIsKept)
{
    std::ifstream in(fs::path(ZR_SOURCE_DIR) / "examples" / "devices" / "u_device.prj");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // The device block, and the end of the first guide's block.
    size_t from = 0, to = 0, guideEnd = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!from && lines[i].rfind("  begin <SVdeviceNode", 0) == 0) from = i;
        if (from && !to && i > from && lines[i] == "  end") to = i;
        if (!guideEnd && lines[i] == "  end") guideEnd = i;
    }
    ASSERT_TRUE(from && to && guideEnd && guideEnd < from);
    std::vector<std::string> inner;
    for (size_t i = from; i <= to; ++i) inner.push_back("  " + lines[i]);
    inner[0] = "    begin <SVdeviceNode(1.4)> \"inner\"";
    ASSERT_EQ(lines[from].find("\"dev\""), lines[from].size() - 5) << lines[from];
    lines.insert(lines.begin() + std::ptrdiff_t(guideEnd), inner.begin(), inner.end());
    const fs::path file = fs::path(folder) / "device_in_guide.prj";
    {
        std::ofstream out(file);
        for (const std::string& l : lines) out << l << "\n";
    }
    const int before = Manager()->getNodes().size();
    winenv::Commands().Execute(("app.openproject(" + std::string(InsertCtlChars(ZRString(file.string().c_str())).Chars()) + ")").c_str());
    const std::string err = zrerr() ? zrerr().chars() : "";
    zrerr().reset();
    ASSERT_EQ(Manager()->getNodes().size(), before + 1) << "not opened: " << err;
    zrProjectNode* project = Manager()->getNodes()[before + 1];
    zrProjectNode* guide = project->FindNode(ZRString("U"), nullptr, nullptr);
    ASSERT_NE(guide, nullptr);
    EXPECT_NE(guide->FindNode(ZRString("inner"), nullptr, SVDeviceNode::getStaticClassInfo()), nullptr)
        << "the device inside the guide was left out";
    // None can be placed there now.
    List<const char*> names;
    Table().FindChildNames(guide->getClassInfo(), names);
    for (int i = 1; i <= names.size(); ++i) EXPECT_STRNE(names[i], "SORVANTE Device");
    Manager()->ProjectClose(static_cast<zrProject*>(project));
    zrerr().reset();
    desk::Settle();
}

}  // namespace nodetypes
