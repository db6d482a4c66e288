// A small object tree that publishes one member of every element kind, and
// an interpreter over it that records what it reports.
#pragma once

#include <complex>
#include <cstring>
#include <string>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrobject.h"
#include "zrcore/object/zrpublish.h"

namespace fixture {

// Builds the object tree and the interpreter that the command tests run against. Node fills itself
// with known values and publishes them under short names, next to function objects that hand back
// copies, references or nothing. Interp resolves the root name "app" to such a node, and its Run
// executes a text, logs the reports that come in through OnParseCommand and joins their outputs.
// Errors travel through the shared zrerr() state, from which OnParseCommand gathers them after a
// statement. The app pointer must be set before a path that starts at "app" can resolve.
class Leaf : public ZRObject {
public:
    static inline zrClassInfo cinfo_Leaf{"FixtureLeaf", &ZRObject::cinfo_ZRObject, nullptr, nullptr};
    zrClassInfo* getClassInfo() const override { return &cinfo_Leaf; }

    Leaf() = default;
    Leaf(const char* n, int v) : name(n), value(v) {}

    ZRString name{""};
    int value = 0;

    void OnPublish() override
    {
        ZRObject::OnPublish();
        PublishVar("name", name, "leaf name", false);
        PublishVar("value", value, "leaf value", false);
    }
    void SetParam(ZRCommandElt& e, const char* v, const char* n) override { zrStoreParam(e, v, n); }
};

// Counts live instances, to see copies freed exactly once.
class Counted : public Leaf {
public:
    static inline int live = 0;
    Counted() { ++live; }
    // A copy has to be counted as well, since its destructor lowers the count like any other;
    // without this, live would drop below the true number.
    Counted(const Counted& o) : Leaf(o) { ++live; }
    ~Counted() override { --live; }
};

class Node : public ZRObject {
public:
    static inline zrClassInfo cinfo_Node{"FixtureNode", &ZRObject::cinfo_ZRObject, nullptr, nullptr};
    zrClassInfo* getClassInfo() const override { return &cinfo_Node; }

    Node()
    {
        std::strcpy(buf, "abc");
        // Both lists count from 1, in statements and in C++ alike: leaves[2] is "second" and v[2]
        // is 1.5.
        leaves.append(Leaf("first", 1));
        leaves.append(Leaf("second", 2));
        v.append(0.5);
        v.append(1.5);
        v.append(2.5);
    }

    bool b = false;
    char ch = 'A';
    short sh = 3;
    int i = 7;
    float f = 0.25f;
    double d = 1.5;
    std::complex<double> z{1, -2};
    char buf[8];
    ZRString s{"text"};
    int ro = 42;
    Leaf child{"kid", 5};
    Leaf roChild{"frozen", 9};
    List<Leaf> leaves;
    List<double> v;
    List<int> none;
    int makeCalls = 0;
    Leaf* external = nullptr;  // returned by "ext"

    void OnPublish() override
    {
        ZRObject::OnPublish();
        PublishVar("b", b, "a flag", false);
        PublishVar("ch", ch, "", false);
        PublishVar("sh", sh, "", false);
        PublishVar("i", i, "an int", false);
        PublishVar("f", f, "", false);
        PublishVar("d", d, "a double", false);
        PublishVar("z", z, "", false);
        // The size goes along so that a store can keep within the array: "0123456789" ends up as
        // "0123456", seven characters and the terminator.
        PublishVar("buf", buf, static_cast<int>(sizeof buf), "", false);
        PublishVar("s", s, "a text", false);
        PublishVar("ro", ro, "fixed", true);
        PublishVar("child", child, "the child", false, nullptr);
        // The read-only flag reaches down to the members: a write to roChild.value is refused
        // although Leaf publishes value as writable.
        PublishVar("roChild", roChild, "", true, nullptr);
        {
            PublishContainerList<Leaf> c(leaves);
            PublishObj("leaves", c, "the leaves", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
        }
        {
            PublishContainerList<double> c(v);
            PublishObj("v", c, "", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
        }
        {
            PublishContainerList<int> c(none);
            PublishObj("none", c, "", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
        }
        {
            class unnamedclass : public ZRCommandFNClass {
            public:
                // The function object is static and so shared by all nodes. It must therefore take
                // its node from the argument list, where the "this" given to PublishObj arrives as
                // the command object. Arguments count from 1: make(1,2) adds a[1] = 1 and a[2] = 2
                // and yields a leaf of value 3.
                ZRCommandElt Invoke(ZRCommandArgList& a) override
                {
                    Node* n = static_cast<Node*>(a.getCommandObject());
                    ++n->makeCalls;
                    Counted* c = new Counted;
                    c->value = int(a[1]) + int(a[2]);
                    ZRCommandElt e;
                    // Marks the new leaf as a copy that belongs to the element, so it is freed
                    // when the last holder lets go. Set accepts such a result, Ref& refuses it.
                    e.Init(static_cast<ZRObject*>(c), ZRCMD_OBJECT, true, false, 0, nullptr, nullptr, nullptr);
                    return e;
                }
            };
            static unnamedclass fn;
            PublishObj("make", fn, "( a, b ): a new leaf of value a+b", false, nullptr, this, 0, nullptr, nullptr,
                       nullptr);
        }
        {
            class unnamedclass : public ZRCommandFNClass {
            public:
                ZRCommandElt Invoke(ZRCommandArgList& a) override
                {
                    // Refers to the member itself, so a store through getchild() changes child.
                    // Ref& accepts this result, Set refuses it.
                    return ZRCommandEltRef(static_cast<Node*>(a.getCommandObject())->child);
                }
            };
            static unnamedclass fn;
            PublishObj("getchild", fn, "(): the child", false, nullptr, this, 0, nullptr, nullptr, nullptr);
        }
        {
            class unnamedclass : public ZRCommandFNClass {
            public:
                ZRCommandElt Invoke(ZRCommandArgList& a) override
                {
                    Node* n = static_cast<Node*>(a.getCommandObject());
                    // With no external leaf the element stays empty, which has type 0.
                    return n->external ? ZRCommandEltRef(*n->external) : ZRCommandElt();
                }
            };
            static unnamedclass fn;
            PublishObj("ext", fn, "(): the external leaf", false, nullptr, this, 0, nullptr, nullptr, nullptr);
        }
        {
            class unnamedclass : public ZRCommandFNClass {
            public:
                ZRCommandElt Invoke(ZRCommandArgList& a) override
                {
                    ZRCommandElt e;
                    e.Init(new ZRString(static_cast<const ZRString&>(a[1])), ZRCMD_STRING, true, false, 0, nullptr,
                           nullptr, nullptr);
                    return e;
                }
            };
            static unnamedclass fn;
            PublishObj("echo", fn, "( text, [more] ): the text", false, nullptr, this, 0, nullptr, nullptr, nullptr);
        }
        {
            class unnamedclass : public ZRCommandFNClass {
            public:
                ZRCommandElt Invoke(ZRCommandArgList&) override { return ZRCommandElt(); }
            };
            static unnamedclass fn;
            PublishObj("nothing", fn, "(): no result", false, nullptr, this, 0, nullptr, nullptr, nullptr);
        }
    }
    // Also called directly by a test: a read-only element is then reported as such by
    // zrStoreParam, without the interpreter's own check in front.
    void SetParam(ZRCommandElt& e, const char* text, const char* n) override { zrStoreParam(e, text, n); }
    void OnGetParam(const char* name) override { lastRead = name; }
    std::string lastRead;
};

// A leaf that takes itself off the interpreter's list when it dies.
class Interp;
class DyingLeaf : public Leaf {
public:
    ~DyingLeaf() override;
};

class Interp : public ZRCommandBase {
public:
    struct Report {
        std::string statement, output;
        // 1 announces a statement before it runs, 2 follows with its output once it has run, and 3
        // closes a text that was worked through to its end.
        int mode;
    };

    Node* app = nullptr;
    std::vector<Report> reports;
    std::string errors;
    bool stopOnError = false;

    using ZRCommandBase::RemoveFromRefList;

    ZRObject* FindInApp(const char* name) override { return std::strcmp(name, "app") == 0 ? app : nullptr; }
    bool IsKeyword(const char* name) override { return std::strcmp(name, "app") == 0; }
    bool OnParseCommand(const char* statement, const char* output, int mode) override
    {
        reports.push_back({statement, output, mode});
        // Errors are collected after a statement has run. Returning false here abandons the rest
        // of the text, later lines included.
        if (mode == 2 && zrerr()) {
            errors += zrerr().chars(true);
            return !stopOnError;
        }
        return true;
    }

    // Runs a text; the joined outputs of its statements.
    std::string Run(const char* text)
    {
        reports.clear();
        errors.clear();
        Execute(text);
        std::string out;
        // Announcements and the closing report carry no output of a statement, so they are left
        // out: "app.i=5;app.i" gives just "5\n".
        for (const Report& r : reports)
            if (r.mode == 2) out += r.output;
        return out;
    }
};

inline DyingLeaf::~DyingLeaf()
{
    // Defined down here because the cast needs the complete Interp. It holds only while the
    // interpreter that refers to the leaf is an Interp; a null pointer means that there is none to
    // tell.
    if (mRefInterpreter) static_cast<Interp*>(mRefInterpreter)->RemoveFromRefList(this);
}

// Whether the object base already publishes "objtype".
inline bool BasePublishesObjtype()
{
    ZRObject o;
    const bool found = o.getPublishedElt("objtype", false).getType() != 0;
    // A failed lookup may leave an error behind, which would otherwise show up under the next
    // statement.
    zrerr().reset();
    return found;
}

}  // namespace fixture
