// A small project tree for the project tests: a project type and a node type
// that read and write one "value" line followed by their child blocks.  A
// negative value is a syntax error (504), the value 999 makes reading fail,
// and a node with a state text writes it into the state pack.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/project/zrclipboard.h"
#include "zrcore/project/zrproject.h"

namespace tfix {

// Name, major and minor version, which appear in a block's first line as <tstprj(1.0)> and, for
// the node, <tstnode(2.1)>.
inline const TBlockSig kProjectSig{"tstprj", 1, 0};
inline const TBlockSig kNodeSig{"tstnode", 2, 1};

// A template because TNode and TProject each declare their own value and share no base that has
// it.
template <class Node>
bool ReadValueBlock(Node& n, TextBlock& b, const TBlockSig& sig)
{
    if (!b.StartRead(sig, false)) return false;
    // The result counts converted fields, so anything but 1 means that the value line is missing
    // or malformed.
    if (b.scanline("value %d", &n.value) != 1) {
        b.EndRead();
        return false;
    }
    if (n.value == 999) return false;
    // A negative value is reported but does not stop the reading: the children are still created
    // and the result is true. A caller learns of it from the error record, not from the return
    // value.
    if (n.value < 0) {
        SyntaxErr("negative value in %s\n", n.getName().Chars());
        zrerr().set(ZRERR_SYNTAX, "negative value in %s\n", n.getName().Chars());
    }
    // Has to follow the value line, since the child blocks are read from where the block now
    // stands.
    n.CreateChildNodes(b);
    b.EndRead();
    return true;
}

// Keeps the order ReadValueBlock relies on, value first and children after. A childless node "x"
// with value 5 gives its begin line, "value 5" and "end".
template <class Node>
bool WriteValueBlock(Node& n, TextBlock& b, const TBlockSig& sig)
{
    b.StartWrite(sig, n.getName().Chars(), nullptr);
    b.writeline("value %d", n.value);
    n.WriteChildNodes(b);
    b.EndWrite();
    return true;
}

class TNode : public zrProjectNode {
public:
    static ZRObject* Make() { return new TNode; }
    // Carries the Make function, through which a node can be created from its class information
    // alone; SetUp ties this entry to kNodeSig.
    static inline zrClassInfo cinfo{"TestNode", &zrProjectNode::cinfo_zrProjectNode, nullptr, Make};
    zrClassInfo* getClassInfo() const override { return &cinfo; }
    bool ReadTB(TextBlock& b) override { return ReadValueBlock(*this, b, kNodeSig); }
    bool WriteTB(TextBlock& b) override { return WriteValueBlock(*this, b, kNodeSig); }
    // Records the blocks reached by preloading (the variables pass).
    bool PreloadVariables(TextBlock& b) override
    {
        // Recorded before the base class runs, so a block's name precedes those of blocks reached
        // from within it.
        preloaded.push_back(b.getName());
        return zrProjectNode::PreloadVariables(b);
    }
    // Shared by all TNode objects and not reset by SetUp, so a test that compares the list has to
    // clear it first.
    static inline std::vector<std::string> preloaded;
    void StoreSFiles(FILE* pack) override
    {
        // Written as it is, without a line end or a node name. An empty state adds nothing, so a
        // tree without states leaves the pack without node data.
        if (!state.empty()) std::fputs(state.c_str(), pack);
        zrProjectNode::StoreSFiles(pack);
    }
    int value = 0;
    std::string state;
};

// Uses the same reader and writer as TNode, so the two block formats differ in their signature
// alone.
class TProject : public zrProject {
public:
    static ZRObject* Make() { return new TProject; }
    static inline zrClassInfo cinfo{"TestProject", &zrProject::cinfo_zrProject, nullptr, Make};
    zrClassInfo* getClassInfo() const override { return &cinfo; }
    bool ReadTB(TextBlock& b) override { return ReadValueBlock(*this, b, kProjectSig); }
    bool WriteTB(TextBlock& b) override { return WriteValueBlock(*this, b, kProjectSig); }
    int value = 0;
};

// An interpreter whose only root is the project manager, "app".
class Interp : public ZRCommandBase {
public:
    ZRObject* FindInApp(const char* name) override
    {
        return std::strcmp(name, "app") == 0 ? zrProjectManager::getProjectManager() : nullptr;
    }
    // Must accept the same name as FindInApp, or the root would be known to one and not to the
    // other.
    bool IsKeyword(const char* name) override { return std::strcmp(name, "app") == 0; }
    bool OnParseCommand(const char*, const char* output, int mode) override
    {
        // Output is appended because a statement may deliver it in several pieces; calls with
        // another mode are accepted and ignored.
        if (mode == 2 && output) last += output;
        return true;
    }
    // Runs one statement; returns its output and leaves the error pending.
    std::string Run(const std::string& text)
    {
        // OnParseCommand fills this member during Execute, so the previous statement's output must
        // go first.
        last.clear();
        Execute(text.c_str());
        return last;
    }
    std::string last;
};

// Records node events raised on the manager's source.
class EventLog : public ZRObject {
public:
    void OnEvent(zrEvent& e, int) override
    {
        ids.push_back(e.id);
        // For a removal, data2 points to the sender's bool, and storing false there vetoes it.
        // With refuse at its default the log just records.
        if (e.id == NODEEVT_REMOVING && e.data2 && refuse) *static_cast<bool*>(e.data2) = false;
    }
    std::vector<int> ids;
    bool refuse = false;
    // Records nothing until its owner has set the handler and called ListenTo, as SetUp does.
    zrEventListener listener;
};

class ProjectTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The error record and the clipboard outlive the manager, so both are cleared before and
        // after each test.
        zrerr().reset();
        zrClearClipboard();
        manager = new zrProjectManager;
        // The parent lists end with a null entry. Projects go under the manager, nodes under a
        // project or another node.
        zrClassInfo* projectParents[] = {zrProjectManager::getStaticClassInfo(), nullptr};
        zrClassInfo* nodeParents[] = {zrProject::getStaticClassInfo(), &TNode::cinfo, nullptr};
        zrMetaDataTable& t = manager->getMetaDataTable();
        t.AddNode(
            new zrMetaData(&TProject::cinfo, projectParents, nullptr, nullptr, kProjectSig, "Test project", 0, "prj"));
        t.AddNode(new zrMetaData(&TNode::cinfo, nodeParents, nullptr, nullptr, kNodeSig, "Test node", 0, ""));
        log.listener.setEventHandler(log);
        log.listener.ListenTo(manager->getEventNode(), 0);
    }
    void TearDown() override
    {
        // Detaches the log while the manager's event source still exists; deleting the manager
        // first would leave the listener attached to a dead source.
        log.listener.RemoveAllSources();
        delete manager;
        zrClearClipboard();
        zrerr().reset();
    }

    // Project P (value 1) holding a (2) with child c (3), and b (4).
    TProject* MakeProject(const char* name = "P")
    {
        TProject* p = new TProject;
        p->setName(name);
        p->value = 1;
        EXPECT_TRUE(manager->AddNode(p));
        // Children are numbered from 1 in the order added, so a is subnodes[1] of the project and
        // b is subnodes[2]. A second call points a, b and c at the new project's nodes.
        a = AddChild(p, "a", 2);
        c = AddChild(a, "c", 3);
        b = AddChild(p, "b", 4);
        return p;
    }
    static TNode* AddChild(zrProjectNode* parent, const char* name, int value)
    {
        TNode* n = new TNode;
        // Name and value are set before AddNode, so whoever hears of the new node finds it
        // complete. The tree keeps the node; callers use the pointer without deleting it.
        n->setName(name);
        n->value = value;
        EXPECT_TRUE(parent->AddNode(n));
        return n;
    }
    static std::string Write(zrProjectNode* n)
    {
        TextBlock b;
        n->WriteTB(b);
        return b.getText() ? b.getText() : "";
    }
    // Returns a copy, which stays valid after the record is reset.
    static std::string Err() { return zrerr().chars(); }

    zrProjectManager* manager = nullptr;
    // Null until MakeProject runs, and not to be used once the project holding these nodes is
    // closed.
    TNode* a = nullptr;
    TNode* b = nullptr;
    TNode* c = nullptr;
    EventLog log;
};

}  // namespace tfix
