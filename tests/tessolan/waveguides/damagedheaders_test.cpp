// Damaged block headers in the shipped projects: a header whose angle
// brackets, parentheses or version digits were changed is a syntax error of
// the file, and opening it says so naming the line; it never ends in an
// internal error of the reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <memory>
#include <sstream>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tessolan/deviceproject_support.h"
#include "tessolan/ribproject_support.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "tessolan/propagation/svelement.h"
#include "zrcore/object/zrbounds.h"
#include "zrcore/object/zrcommandelt.h"
#include "zrcore/object/zrsfhandler.h"
#include "zrcore/project/zrnodetype.h"
#include "zrcore/project/zrproject.h"

namespace damagedheaders {

namespace fs = std::filesystem;

class DamagedHeaders : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ResetSyntaxErrFlag();
        SFHandler::InitialiseCacheDir("");
        ribtest::InstallDeviceProjectTypes(manager);
        ASSERT_TRUE(ribtest::MakeTempDir("damagedheaders", root));
        fs::copy(ribtest::Examples(), root, fs::copy_options::recursive);
    }
    void TearDown() override
    {
        zrTask::StopWorkerThreads();
        ribtest::CloseProjects(manager);
        ribtest::RemoveDir(root);
        zrerr().reset();
        ResetSyntaxErrFlag();
    }

    zrProjectManager manager;
    wgtest::AppInterp cmd;
    fs::path root;
};

// One byte of a header line changed: which byte, and to what.
struct Damage {
    const char* name;
    // The offset in the line of the byte to change, npos when the line
    // has no such byte.
    size_t (*at)(const std::string& line);
    char to;
};

size_t Open(const std::string& l) { return l.find('<'); }
size_t Close(const std::string& l) { return l.find('>'); }
size_t OpenParen(const std::string& l) { return l.find('('); }
size_t CloseParen(const std::string& l) { return l.find(')'); }
size_t Major(const std::string& l)
{
    const size_t p = l.find('(');
    return p == std::string::npos ? p : p + 1;
}
size_t Minor(const std::string& l)
{
    const size_t p = l.find(')');
    return p == std::string::npos || p == 0 ? std::string::npos : p - 1;
}

TEST_F(DamagedHeaders, NestedHeaderDamageIsASyntaxErrorNamingTheLine)
{
    const std::vector<Damage> damages = {
        {"< changed", Open, '?'},       {"> changed", Close, '?'},           {"( changed", OpenParen, '['},
        {") changed", CloseParen, ']'}, {"major digit changed", Major, 'x'}, {"minor digit changed", Minor, ':'},
    };
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().extension() == ".prj") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 6u);
    int cases = 0;
    for (const fs::path& f : files) {
        const std::vector<std::string> lines = ribtest::ReadLines(f);
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            // Nested headers: indented, inside a node's block.
            if (line.empty() || line[0] != ' ' || line.find("begin <") == std::string::npos) continue;
            for (const Damage& d : damages) {
                const size_t at = d.at(line);
                if (at == std::string::npos || at >= line.size()) continue;
                std::string bad = line;
                bad[at] = d.to;
                SCOPED_TRACE(f.filename().string() + ":" + std::to_string(i + 1) + " " + d.name + ": " + bad);
                const fs::path damaged = f.parent_path() / ("damaged_" + f.filename().string());
                {
                    std::ofstream out(damaged, std::ios::binary);
                    for (size_t k = 0; k < lines.size(); ++k) out << (k == i ? bad : lines[k]) << "\n";
                }
                ResetSyntaxErrFlag();
                testing::internal::CaptureStdout();
                const std::string e = ribtest::Refusal(cmd, "app.openproject(\"" + damaged.string() + "\")");
                const std::string printed = testing::internal::GetCapturedStdout();
                const std::string said = e + printed;
                EXPECT_EQ(said.find("Code Error"), std::string::npos) << said;
                const std::string header = bad.substr(bad.find_first_not_of(' '));
                EXPECT_NE(said.find("syntax error in line:\n" + header + "\n"), std::string::npos) << said;
                // The open says that the file did not read as it was.
                EXPECT_NE(e, "") << printed;
                manager.ProjectCloseAll();
                ++cases;
            }
        }
    }
    std::printf("%d damaged headers opened\n", cases);
    EXPECT_GE(cases, 250);
}

std::string ReadText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// u_device.prj with text standing first in its first device.
std::string WithFirstElement(const std::string& device, const std::string& text)
{
    const std::string at = "    begin <SVcomponent(2.0)>\n";
    std::string out = device;
    const size_t p = out.find(at);
    EXPECT_NE(p, std::string::npos);
    // Indented as the device's own elements are.
    std::string indented;
    for (size_t k = 0; k < text.size();) {
        size_t e = text.find('\n', k);
        e = e == std::string::npos ? text.size() : e + 1;
        indented += "      " + text.substr(k, e - k);
        k = e;
    }
    if (p != std::string::npos) out.insert(p + at.size(), indented);
    return out;
}

// A value just outside [lo, hi]: above hi where hi is a number a value
// can pass, else below lo.
double Outside(double lo, double hi)
{
    return hi < 1e300 ? hi + std::max(1.0, std::fabs(hi)) : lo - std::max(1.0, std::fabs(lo));
}

// Every bounded member of every element kind the class registry holds,
// given a value outside its range in a project file, is refused when the
// file opens, as the command setting it is: the reply names the element's
// line and the member's range, and the save keeps the text as it stood.
TEST_F(DamagedHeaders, ElementValuesOutOfRangeAreRefusedWhenTheFileOpens)
{
    const fs::path prj = root / "devices" / "u_device.prj";
    const std::string device = ReadText(prj);
    int kinds = 0, members = 0, notInText = 0;
    for (const zrClassInfo* c = zrFirstClass(); c; c = c->next) {
        if (!c->IsKindOf(SVelement::getStaticClassInfo()) || !c->GetConstructor()) continue;
        std::unique_ptr<ZRObject> made(c->CreateObject());
        SVelement* e = static_cast<SVelement*>(made.get());
        std::vector<zrBound> bounds;
        e->GetBounds(bounds);
        if (bounds.empty()) continue;
        ++kinds;
        for (const zrBound& b : bounds) {
            SCOPED_TRACE(std::string(c->name) + "." + b.name);
            std::unique_ptr<ZRObject> fresh(c->CreateObject());
            SVelement* f = static_cast<SVelement*>(fresh.get());
            std::vector<zrBound> fb;
            f->GetBounds(fb);
            const zrBound* mine = nullptr;
            for (const zrBound& x : fb)
                if (std::string(x.name) == b.name) mine = &x;
            ASSERT_NE(mine, nullptr);
            const double v = Outside(b.lo, b.hi);
            void* at = const_cast<void*>(mine->address);
            switch (mine->type) {
                case ZRCMD_INT:
                    *static_cast<int*>(at) = int(v);
                    break;
                case ZRCMD_DOUBLE:
                    *static_cast<double*>(at) = v;
                    break;
                case ZRCMD_PARAM_INT:
                    *static_cast<zrParameter<int>*>(at) = zrParameter<int>(int(v));
                    break;
                case ZRCMD_PARAM_DOUBLE:
                    *static_cast<zrParameter<double>*>(at) = zrParameter<double>(v);
                    break;
                default:
                    FAIL() << "bound of type " << mine->type;
            }
            TextBlock block;
            if (!f->WriteTB(block, nullptr)) {
                // A layout's element is written by its layout node, never
                // in a device's text.
                EXPECT_STREQ(c->name, "SVlayout") << zrerr().chars();
                zrerr().reset();
                continue;
            }
            zrerr().reset();
            const std::string text = block.getText() ? block.getText() : "";
            {
                // A member the kind's text does not hold (a lens sets its
                // length itself) cannot come from a file.
                std::unique_ptr<ZRObject> plain(c->CreateObject());
                TextBlock as;
                static_cast<SVelement*>(plain.get())->WriteTB(as, nullptr);
                zrerr().reset();
                if (text == (as.getText() ? as.getText() : "")) {
                    ++notInText;
                    continue;
                }
            }
            const std::string header = text.substr(0, text.find('\n'));
            std::ofstream(prj, std::ios::binary | std::ios::trunc) << WithFirstElement(device, text);
            ResetSyntaxErrFlag();
            testing::internal::CaptureStdout();
            const std::string reply = ribtest::Refusal(cmd, "app.openproject(\"" + prj.string() + "\")");
            testing::internal::GetCapturedStdout();
            EXPECT_NE(reply.find("syntax error in line:\n" + header + "\n"), std::string::npos) << reply << text;
            EXPECT_NE(reply.find(std::string(b.name) + " = "), std::string::npos) << reply;
            EXPECT_NE(reply.find("is outside its allowed range"), std::string::npos) << reply;
            // Nothing of it is lost: the save writes the device as it read.
            if (manager.ProjectCount() == 1) {
                const fs::path saved = root / "devices" / "saved.prj";
                ribtest::Refusal(cmd, "app.subnodes[1].savetofile(\"" + saved.string() + "\")");
                const std::string again = ReadText(saved);
                EXPECT_NE(again.find(header), std::string::npos);
                const size_t body = text.find_first_not_of(' ', text.find('\n') + 1);
                const std::string first = text.substr(body, text.find('\n', body) - body);
                EXPECT_NE(again.find(first), std::string::npos) << first << "\n" << again;
            }
            manager.ProjectCloseAll();
            ++members;
        }
    }
    std::ofstream(prj, std::ios::binary | std::ios::trunc) << device;
    std::printf("%d bounded members of %d element kinds refused at open (%d more not in the text)\n", members, kinds,
                notInText);
    EXPECT_GE(kinds, 8);
}

// The line index of the "end" that closes the block begun at line i.
size_t EndOf(const std::vector<std::string>& lines, size_t i)
{
    int depth = 0;
    for (size_t k = i; k < lines.size(); ++k) {
        const size_t w = lines[k].find_first_not_of(' ');
        if (w == std::string::npos) continue;
        const std::string word = lines[k].substr(w, lines[k].find(' ', w) - w);
        if (word == "begin") ++depth;
        if (word == "end" && --depth == 0) return k;
    }
    return std::string::npos;
}

std::string Trimmed(const std::string& l)
{
    const size_t a = l.find_first_not_of(' ');
    return a == std::string::npos ? "" : l.substr(a);
}

// Every kind of block the program reads, its header damaged in each way a
// hand or a cut-off copy damages one, in a project file: the open answers
// with a message naming the damaged line (for a lost "end", the missing
// "end"), never with an internal error, and says the file did not read as
// it was; a project that opens all the same keeps the damaged text in its
// next save.  The kinds are those of the shipped projects' headers, every
// element kind of the class registry (written fresh as the first element
// of u_device's device) and every node kind of the node registry that a
// command can add to a project.
TEST_F(DamagedHeaders, EveryBlockKindsDamagedHeaderIsAnsweredNamingItsLine)
{
    std::vector<fs::path> files;
    std::set<std::string> registered;  // the kinds the registries gave
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().extension() == ".prj") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    const fs::path prj = root / "devices" / "u_device.prj";
    const std::string device = ReadText(prj);
    {
        // The element kinds of the class registry.
        std::string elements;
        for (const zrClassInfo* c = zrFirstClass(); c; c = c->next) {
            if (!c->IsKindOf(SVelement::getStaticClassInfo()) || !c->GetConstructor()) continue;
            std::unique_ptr<ZRObject> made(c->CreateObject());
            TextBlock b;
            if (static_cast<SVelement*>(made.get())->WriteTB(b, nullptr) && b.getText()) {
                elements += b.getText();
                registered.insert(b.getType());
            }
            zrerr().reset();
        }
        const fs::path f = root / "devices" / "elements.prj";
        std::ofstream(f, std::ios::binary) << WithFirstElement(device, elements);
        files.push_back(f);
    }
    {
        // The node kinds of the node registry a command adds to a project.
        ASSERT_EQ(ribtest::Refusal(cmd, "app.openproject(\"" + prj.string() + "\")"), "");
        int added = 0;
        List<zrMetaData*>& kinds = manager.getMetaDataTable().getMetaData();
        for (int k = 1; k <= kinds.size(); ++k) {
            if (!kinds[k]->sig.type) continue;
            const std::string type = kinds[k]->sig.type;
            const std::string name = "added" + std::to_string(k);
            if (ribtest::Refusal(cmd, "app.subnodes[1].addsubnode(\"" + type + "\", \"" + name + "\")").empty()) {
                ++added;
                registered.insert(type);
            }
        }
        const fs::path f = root / "devices" / "registry.prj";
        ASSERT_EQ(ribtest::Refusal(cmd, "app.subnodes[1].savetofile(\"" + f.string() + "\")"), "");
        manager.ProjectCloseAll();
        EXPECT_GE(added, 5);
        files.push_back(f);
    }

    struct HeaderDamage {
        const char* name;
        // The damaged copy of lines, whose header stands at i; empty when
        // the damage does not apply.
        std::vector<std::string> (*make)(std::vector<std::string> lines, size_t i);
    };
    auto header = [](const std::string& l, size_t& lt, size_t& paren, size_t& gt) {
        lt = l.find('<');
        paren = l.find('(', lt);
        gt = l.find('>', paren);
        return lt != std::string::npos && paren != std::string::npos && gt != std::string::npos && paren > lt + 1;
    };
    static decltype(header) h = header;
    const HeaderDamage damages[] = {
        {"misspelt type",
         [](std::vector<std::string> l, size_t i) {
             size_t a, p, g;
             if (!h(l[i], a, p, g)) return std::vector<std::string>();
             l[i].erase(p - 1, 1);
             return l;
         }},
        {"wrong version",
         [](std::vector<std::string> l, size_t i) {
             size_t a, p, g;
             if (!h(l[i], a, p, g) || !std::isdigit(static_cast<unsigned char>(l[i][p + 1])))
                 return std::vector<std::string>();
             l[i][p + 1] = char('0' + (l[i][p + 1] - '0' + 7) % 10);
             return l;
         }},
        {"missing >",
         [](std::vector<std::string> l, size_t i) {
             size_t a, p, g;
             if (!h(l[i], a, p, g)) return std::vector<std::string>();
             l[i].erase(g, 1);
             return l;
         }},
        {"truncated",
         [](std::vector<std::string> l, size_t i) {
             size_t a, p, g;
             if (!h(l[i], a, p, g)) return std::vector<std::string>();
             l[i].resize(a + 1 + (p - a - 1) / 2);
             return l;
         }},
        {"extra junk",
         [](std::vector<std::string> l, size_t i) {
             size_t a, p, g;
             if (!h(l[i], a, p, g)) return std::vector<std::string>();
             l[i].insert(g, " junk");
             return l;
         }},
        {"nested where it cannot stand",
         [](std::vector<std::string> l, size_t i) {
             size_t a, p, g;
             if (!h(l[i], a, p, g)) return std::vector<std::string>();
             l[i].replace(a + 1, g - a - 1, "tessolan_prj(1.0)");
             return l;
         }},
        {"missing end",
         [](std::vector<std::string> l, size_t i) {
             const size_t e = EndOf(l, i);
             if (e == std::string::npos) return std::vector<std::string>();
             l.erase(l.begin() + long(e));
             return l;
         }},
    };
    std::map<std::string, int> perDamage;
    std::set<std::string> kinds;
    int cases = 0;
    for (const fs::path& f : files) {
        const std::vector<std::string> lines = ribtest::ReadLines(f);
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            if (line.empty() || line[0] != ' ' || Trimmed(line).rfind("begin <", 0) != 0) continue;
            size_t a, p, g;
            if (h(line, a, p, g)) kinds.insert(line.substr(a + 1, p - a - 1));
            for (const HeaderDamage& d : damages) {
                const std::vector<std::string> bad = d.make(lines, i);
                if (bad.empty()) continue;
                const bool lostEnd = std::string(d.name) == "missing end";
                const std::string named = Trimmed(bad[i]);
                std::string within;
                const size_t depth = line.find_first_not_of(' ');
                for (size_t k = i; k-- > 0;)
                    if (lines[k].find_first_not_of(' ') < depth && Trimmed(lines[k]).rfind("begin <", 0) == 0) {
                        within = Trimmed(lines[k]);
                        break;
                    }
                SCOPED_TRACE(f.filename().string() + ":" + std::to_string(i + 1) + " " + d.name + ": " + named +
                             " (in " + within + ")");
                const fs::path damaged = f.parent_path() / ("damaged_" + f.filename().string());
                {
                    std::ofstream out(damaged, std::ios::binary);
                    for (const std::string& l : bad) out << l << "\n";
                }
                ResetSyntaxErrFlag();
                testing::internal::CaptureStdout();
                const std::string reply = ribtest::Refusal(cmd, "app.openproject(\"" + damaged.string() + "\")");
                const std::string said = reply + testing::internal::GetCapturedStdout();
                EXPECT_EQ(said.find("Code Error"), std::string::npos) << said;
                EXPECT_NE(reply, "") << said;
                if (lostEnd)
                    EXPECT_NE(said.find("Missing \"end\""), std::string::npos) << said;
                else
                    EXPECT_NE(said.find(named + "\n"), std::string::npos) << said;
                if (manager.ProjectCount() == 1 && !lostEnd) {
                    const fs::path saved = f.parent_path() / "saved_damaged.prj";
                    testing::internal::CaptureStdout();
                    ribtest::Refusal(cmd, "app.subnodes[1].savetofile(\"" + saved.string() + "\")");
                    testing::internal::GetCapturedStdout();
                    const std::string again = ReadText(saved);
                    EXPECT_NE(again.find(" " + named + "\n"), std::string::npos) << "the save lost it";
                }
                manager.ProjectCloseAll();
                ++perDamage[d.name];
                ++cases;
            }
        }
    }
    std::printf("%d damaged headers of %zu block kinds opened:", cases, kinds.size());
    for (const auto& kv : perDamage) std::printf(" %s %d,", kv.first.c_str(), kv.second);
    std::printf("\n");
    for (const std::string& k : registered) EXPECT_EQ(kinds.count(k), 1u) << k << " was not damaged";
    EXPECT_GE(registered.size(), 15u);
}

}  // namespace damagedheaders
