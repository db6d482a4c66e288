#include "zrcore/object/zrmessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrlist.h"

namespace {

std::vector<std::string> gLog;

// A node of a small object tree that logs the messages it handles.
class MsgA : public ZRObject {
public:
    static zrClassInfo cinfo_MsgA;
    explicit MsgA(const char* aName = "") : name(aName) {}
    zrClassInfo* getClassInfo() const override { return &cinfo_MsgA; }
    void ResetAll(const char* text) override { DepTreeMessageEvent::BaseResetAll(*this, text); }

    std::string name;
    std::vector<ZRObject*> kids;

protected:
    void OnDeclareChildren(DepTreeEvent& e) override
    {
        for (ZRObject* k : kids) e.DeclareChild(k);
    }
    void OnMessage(ZRMessage& m) override
    {
        gLog.push_back(name);
        DepTreeMessageEvent::BaseOnMessage(*this, m);
    }
    void OnReset() override { gLog.push_back("reset " + name); }
};
zrClassInfo MsgA::cinfo_MsgA("MsgA", &ZRObject::cinfo_ZRObject, nullptr, nullptr);

class MsgB : public MsgA {
public:
    static zrClassInfo cinfo_MsgB;
    explicit MsgB(const char* aName = "") : MsgA(aName) {}
    zrClassInfo* getClassInfo() const override { return &cinfo_MsgB; }
};
zrClassInfo MsgB::cinfo_MsgB("MsgB", &MsgA::cinfo_MsgA, nullptr, nullptr);

class MsgZ : public MsgA {
public:
    static zrClassInfo cinfo_MsgZ;
    explicit MsgZ(const char* aName = "") : MsgA(aName) {}
    zrClassInfo* getClassInfo() const override { return &cinfo_MsgZ; }
};
// Not derived from MsgA as far as the registry knows.
zrClassInfo MsgZ::cinfo_MsgZ("MsgZ", &ZRObject::cinfo_ZRObject, nullptr, nullptr);

std::string Joined()
{
    std::string s;
    for (const std::string& x : gLog) s += (s.empty() ? "" : ",") + x;
    return s;
}

// root(MsgA) declares b1(MsgB) and z1(MsgZ); b1 declares z2(MsgZ).
class MessageTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        gLog.clear();
        root.kids = {&b1, &z1};
        b1.kids = {&z2};
    }
    void TearDown() override { zrerr().reset(); }
    MsgA root{"root"};
    MsgB b1{"b1"};
    MsgZ z1{"z1"};
    MsgZ z2{"z2"};
};

TEST(Receivers, ListTable)
{
    MsgA a;
    MsgB b;
    MsgZ z;
    struct Case {
        const char* list;
        bool a, b, z;
    } cases[] = {
        {"MsgA", true, true, false},           {"MAINTYPE(MsgA)", true, false, false},
        {"MAINTYPE(MsgA", true, false, false}, {"*, -MsgA", false, false, true},
        {"-MsgA, *", false, false, true},      {"MsgA, -MsgA", true, true, false},
        {"-*", false, false, false},           {"", true, true, true},
        {"  MsgB", false, true, false},        {"MsgB ", false, false, false},
        {"MsgZ,,MsgB", false, true, true},     {"ZRObject", true, true, true},
        {"-MsgB", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZRObject::IsReceiver(c.list, &a), c.a) << c.list;
        EXPECT_EQ(ZRObject::IsReceiver(c.list, &b), c.b) << c.list;
        EXPECT_EQ(ZRObject::IsReceiver(c.list, &z), c.z) << c.list;
    }
    EXPECT_TRUE(ZRObject::IsReceiver(nullptr, &a));
    // A list longer than the buffer is cut after 999 characters.
    std::string longList = std::string(995, ' ') + "MsgB" + "X";
    EXPECT_TRUE(ZRObject::IsReceiver(longList.c_str(), &b));
}

TEST(Receivers, ListOfText)
{
    EXPECT_STREQ(zrReceiversOfText(nullptr).Chars(), "");
    EXPECT_STREQ(zrReceiversOfText("").Chars(), "");
    EXPECT_STREQ(zrReceiversOfText("hello").Chars(), "*");
    EXPECT_STREQ(zrReceiversOfText("SEARCHMODE:2;RECEIVERS:A,-B;rest").Chars(), "A,-B");
    EXPECT_STREQ(zrReceiversOfText("RECEIVERS:MAINTYPE(A)").Chars(), "MAINTYPE(A)");
}

TEST_F(MessageTree, SearchModes)
{
    struct Case {
        const char* text;
        const char* order;
    } cases[] = {
        {"", "root,b1,z2,z1"},
        {"hello", "root,b1,z2,z1"},
        {"SEARCHMODE:1;", "root,b1,z2,z1"},
        {"SEARCHMODE:2;", "z2,b1,z1,root"},
        {"SEARCHMODE:3;", "root"},
        {"SEARCHMODE:1;RECEIVERS:MsgZ;", "z2,z1"},
        {"RECEIVERS:*,-MsgZ;", "root,b1"},
        {"SEARCHMODE:2;RECEIVERS:MAINTYPE(MsgB);", "b1"},
    };
    for (const Case& c : cases) {
        gLog.clear();
        root.sendMessage(c.text, 99, nullptr, nullptr);
        EXPECT_EQ(Joined(), c.order) << c.text;
        EXPECT_EQ(static_cast<int>(zrerr()), 0) << c.text;
    }
}

TEST_F(MessageTree, BadModesDeliverNothing)
{
    struct Case {
        const char* text;
        const char* says;  // in the code error's text
        bool empty;        // an empty mode part, also a string error
    } cases[] = {
        {"SEARCHMODE:x;", "parse error in getParameters", false},
        {"SEARCHMODE:;", "parse error in getParameters", true},
        {"SEARCHMODE:1", "parse error in getParameters", true},
        {"SEARCHMODE:7;", "ZRObject::sendMessage1", false},
        // Read as a whole number: one past the int's range is refused, never
        // wrapped into another mode, the field and the text named.
        {"SEARCHMODE:99999999999999999999;",
         "parse error in getParameters: SEARCHMODE = 99999999999999999999 is outside its allowed range: 0 to "
         "2147483647",
         false},
        {"SEARCHMODE:2147483648;", "parse error in getParameters: SEARCHMODE = 2147483648 is outside its allowed range",
         false},
        {"SEARCHMODE:4294967297;", "parse error in getParameters: SEARCHMODE = 4294967297 is outside its allowed range",
         false},  // 2^32 + 1
        {"SEARCHMODE:2147483647;", "ZRObject::sendMessage1", false},
        {"SEARCHMODE:2x;", "parse error in getParameters: SEARCHMODE = 2x ", false},
    };
    for (const Case& c : cases) {
        gLog.clear();
        zrerr().reset();
        testing::internal::CaptureStderr();
        root.sendMessage(c.text, 99, nullptr, nullptr);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Joined(), "") << c.text;
        EXPECT_EQ(static_cast<int>(zrerr()), ZRERR_CODE) << c.text;
        const std::string msg = zrerr().chars();
        EXPECT_NE(msg.find(c.says), std::string::npos) << c.text << ": " << msg;
        EXPECT_EQ(err.find("invalid index") != std::string::npos, c.empty) << c.text;
    }
    // Nothing is delivered while an error is pending.
    gLog.clear();
    root.sendMessage("", 99, nullptr, nullptr);
    EXPECT_EQ(Joined(), "");
}

TEST_F(MessageTree, BaseKindsCallCollectAndReset)
{
    // Kind 2: an object declared twice is listed once.
    root.kids = {&b1, &z1, &b1};
    List<ZRObject*> list;
    root.sendMessage("", ZRMSG_COLLECT, &list, nullptr);
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[1], &root);
    EXPECT_EQ(list[2], &b1);
    EXPECT_EQ(list[3], &z2);
    EXPECT_EQ(list[4], &z1);

    // Kind 1: the function sees the message and each receiver; the sender is
    // the object the message was sent from.
    static std::vector<ZRObject*> seen;
    static ZRObject* sender;
    seen.clear();
    zrMessageFunction f = [](ZRMessage& m, ZRObject* r) {
        seen.push_back(r);
        sender = m.sender;
    };
    root.sendMessage("RECEIVERS:MsgB;", ZRMSG_CALL, reinterpret_cast<void*>(f), nullptr);
    ASSERT_EQ(seen.size(), 2u);  // b1 is declared twice
    EXPECT_EQ(seen[0], &b1);
    EXPECT_EQ(sender, &root);

    // ResetAll: children before their parents.
    root.kids = {&b1, &z1};
    gLog.clear();
    root.ResetAll("");
    EXPECT_EQ(Joined(), "z2,reset z2,b1,reset b1,z1,reset z1,root,reset root");
}

TEST(Message, CopiesOwnTheirText)
{
    int d = 0, x = 0;
    ZRMessage a("RECEIVERS:A;", 7, &d, &x);
    ZRMessage b(a);
    ZRMessage c;
    EXPECT_EQ(c.text, nullptr);
    EXPECT_EQ(c.kind, 0);
    c = a;
    ASSERT_NE(b.text, a.text);
    ASSERT_NE(c.text, a.text);
    EXPECT_STREQ(b.text, "RECEIVERS:A;");
    EXPECT_STREQ(c.text, "RECEIVERS:A;");
    EXPECT_EQ(c.data, &d);
    EXPECT_EQ(c.extra, &x);
    c.Init(c.text, 3, nullptr, nullptr);  // its own text as the new one
    EXPECT_STREQ(c.text, "RECEIVERS:A;");
    EXPECT_EQ(c.kind, 3);
    c.Init(nullptr, 4, nullptr, nullptr);
    EXPECT_EQ(c.text, nullptr);

    // Walk events are equal when their messages ask the same of the same.
    DepTreeMessageEvent e1(&a, "x", 1), e2(&b, "y", 2), e3(&c, "x", 1);
    EXPECT_TRUE(e1.IsEqual(e2));
    EXPECT_FALSE(e1.IsEqual(e3));
}

}  // namespace
