// Load times of large project trees: many sibling nodes (name lookups,
// event wiring) and deep nesting (each level reading its block out of its
// parent's).  Both should grow linearly; 40,000 siblings should open in
// well under a second.  Prints one line per tree: nodes, open time, close
// time.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "zrcore/base/zrerror.h"
#include "zrcore/project/zrproject.h"
#include "benchcase.h"

namespace {

// Generates project trees as text, writes each to a temporary file, and times the project manager
// opening and closing it. Siblings makes a flat tree and Nested a deep one, and both use the two
// block types that ValueNode reads. The classes must be entered in the meta data table before the
// first load. Run hands its result back as a string, because standard output is pointed at
// /dev/null while it works.
const TBlockSig kProjectSig{"bprj", 1, 0};
const TBlockSig kNodeSig{"bnode", 1, 0};

// Reads a "value" line, then its child blocks.
template <class Base, const TBlockSig& Sig>
class ValueNode : public Base {
public:
    static ZRObject* Make() { return new ValueNode; }
    // Each instantiation has its own class info, named after the type in its signature: bprj for
    // the project and bnode for the nodes.
    static inline zrClassInfo cinfo{Sig.type, Base::getStaticClassInfo(), nullptr, Make};
    zrClassInfo* getClassInfo() const override { return &cinfo; }
    bool ReadTB(TextBlock& b) override
    {
        // The value line must come before the child blocks, the order that WriteTB and both
        // generators keep. A wrong signature or a missing value makes the read fail.
        if (!b.StartRead(Sig, false) || b.scanline("value %d", &value) != 1) return false;
        this->CreateChildNodes(b);
        b.EndRead();
        return true;
    }
    bool WriteTB(TextBlock& b) override
    {
        b.StartWrite(Sig, this->getName().Chars(), nullptr);
        b.writeline("value %d", value);
        this->WriteChildNodes(b);
        b.EndWrite();
        return true;
    }
    int value = 0;
};
using Project = ValueNode<zrProject, kProjectSig>;
using Node = ValueNode<zrProjectNode, kNodeSig>;

std::string Siblings(int n)
{
    std::string t = "begin <bprj(1.0)> \"P\"\n  value 1\n";
    for (int i = 0; i < n; ++i)
        t += "  begin <bnode(1.0)> \"node " + std::to_string(i) + "\"\n    value " + std::to_string(i) + "\n  end\n";
    return t + "end\n";
}

std::string Nested(int depth)
{
    // The closing lines gather in tail while head grows, so depth 2 gives P holding n0 holding n1,
    // followed by three end lines.
    std::string head = "begin <bprj(1.0)> \"P\"\nvalue 1\n", tail = "end\n";
    for (int i = 0; i < depth; ++i) {
        head += "begin <bnode(1.0)> \"n" + std::to_string(i) + "\"\nvalue " + std::to_string(i) + "\n";
        tail += "end\n";
    }
    return head + tail;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string Run(zrProjectManager& m, const char* what, int n, const std::string& text)
{
    char path[] = "/tmp/project_load_bench_XXXXXX";
    const int fd = mkstemp(path);
    // A short write counts as a failure too, since a cut-off tree would give a meaningless time.
    if (fd < 0 || write(fd, text.data(), text.size()) != ssize_t(text.size())) {
        std::printf("%s %d: cannot write the test file\n", what, n);
        std::exit(1);
    }
    close(fd);
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = m.ProjectOpen(path, "");
    const double open = Seconds(t0);
    const auto t1 = std::chrono::steady_clock::now();
    m.ProjectCloseAll();
    const double closed = Seconds(t1);
    std::remove(path);
    char line[512];
    std::snprintf(line, sizeof line, "%-9s %6d nodes  %8.3f s open  %8.3f s close  %s\n", what, n, open, closed,
                  ok && !zrerr() ? "ok" : zrerr().chars());
    // Cleared so that an error in one tree is not reported against the next.
    zrerr().reset();
    return line;
}

}  // namespace

int main()
{
    zrProjectManager m;
    zrClassInfo* projectParents[] = {zrProjectManager::getStaticClassInfo(), nullptr};
    // A node may sit under the project or under another node; Nested needs the second case.
    zrClassInfo* nodeParents[] = {&Project::cinfo, &Node::cinfo, nullptr};
    m.getMetaDataTable().AddNode(
        new zrMetaData(&Project::cinfo, projectParents, nullptr, nullptr, kProjectSig, "Bench project", 0, "prj"));
    m.getMetaDataTable().AddNode(
        new zrMetaData(&Node::cinfo, nodeParents, nullptr, nullptr, kNodeSig, "Bench node", 0, ""));
    // The load messages go to stdout: silenced while a tree loads.
    const int out = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    auto measure = [&](const char* what, int n, const std::string& text) {
        // Standard output is flushed before each switch of descriptor 1, because buffered text
        // goes wherever the descriptor points when it is flushed. Without this, load messages
        // could reach the real output.
        std::fflush(stdout);
        dup2(null, 1);
        const std::string line = Run(m, what, n, text);
        std::fflush(stdout);
        dup2(out, 1);
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    };
    for (int n : benchcase::Sizes({10000, 40000})) measure("siblings", n, Siblings(n));
    for (int d : benchcase::Sizes({2000, 8000})) measure("depth", d, Nested(d));
    close(null);
    close(out);
    return 0;
}
