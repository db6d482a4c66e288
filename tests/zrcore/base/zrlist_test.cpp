/*
 * Tests the doubly linked list, whose elements can be reached by a position counted from 1 through
 * a cache or by following the links. Edits must keep both views the same, so the helpers read the
 * list each way, and a long random run is compared with a std::vector. Further tests pin down
 * cache growth, node reuse on assignment, fatal messages and the iterator-based ItList.
 */
#include "zrcore/base/zrlist.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "zrcore/base/zrstring.h"

// Fatal text may go to standard output, while the death test reads standard error; dup2 joins the
// two in the child before the statement runs.
#define EXPECT_FATAL(stmt, regex) \
    EXPECT_EXIT(                  \
        {                         \
            dup2(2, 1);           \
            stmt;                 \
        },                        \
        ::testing::ExitedWithCode(1), regex)

namespace {

List<char> make(const std::string& s)
{
    List<char> l;
    for (char c : s) l.append(c);
    return l;
}

// The list read both through the positional cache and along the links.
std::string viaCache(const List<char>& l)
{
    // Positions run from 1 to size() inclusive; index 0 is out of bounds.
    std::string s;
    for (int i = 1; i <= l.size(); ++i) s += l[i];
    return s;
}
std::string viaLinks(const List<char>& l)
{
    // The backward walk puts each value at the front, so both strings come out in list order and
    // can be compared directly. A broken prev link shows up here even when the forward walk is
    // right.
    std::string s, back;
    for (auto* e = l.first_element(); e; e = e->next) s += e->value;
    for (auto* e = l.last_element(); e; e = e->prev) back.insert(back.begin(), e->value);
    EXPECT_EQ(s, back) << "prev links disagree with next links";
    return s;
}

}  // namespace

TEST(List, EditOperationsKeepCacheAndLinksConsistent)
{
    struct Case {
        const char* start;
        char op;  // m: move(a, b); i: insert(a, value); e: erase(a)
        int a, b;
        bool result;
        const char* expect;
    };
    // move(a, b) takes the element at b out and puts it at position a: move(2, 4) on abcde lifts d
    // and gives adbce, while move(4, 2) lifts b and gives acdbe. A position outside the list
    // returns false and changes nothing. Insertion puts the value before position a, and size + 1
    // is allowed and appends.
    const Case cases[] = {
        {"abc", 'm', 1, 3, true, "cab"},     {"abc", 'm', 3, 1, true, "bca"},    {"abc", 'm', 2, 2, true, "abc"},
        {"abc", 'm', 0, 1, false, "abc"},    {"abc", 'm', 1, 4, false, "abc"},   {"abcde", 'm', 2, 4, true, "adbce"},
        {"abcde", 'm', 4, 2, true, "acdbe"}, {"ab", 'm', 2, 1, true, "ba"},      {"", 'i', 1, 'x', true, "x"},
        {"abc", 'i', 1, 'x', true, "xabc"},  {"abc", 'i', 4, 'x', true, "abcx"}, {"abc", 'i', 2, 'x', true, "axbc"},
        {"abc", 'e', 1, 0, true, "bc"},      {"abc", 'e', 3, 0, true, "ab"},     {"abc", 'e', 2, 0, true, "ac"},
        {"a", 'e', 1, 0, true, ""},
    };
    for (const Case& c : cases) {
        List<char> l = make(c.start);
        bool r = true;
        if (c.op == 'm') r = l.move(c.a, c.b);
        if (c.op == 'i') l.insert(c.a, static_cast<char>(c.b));
        if (c.op == 'e') l.erase(c.a);
        SCOPED_TRACE(std::string(c.start) + " " + c.op + std::to_string(c.a));
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(viaCache(l), c.expect);
        EXPECT_EQ(viaLinks(l), c.expect);
        EXPECT_EQ(l.size(), static_cast<int>(std::string(c.expect).size()));
    }
}

TEST(List, RandomEditsMatchAReferenceSequence)
{
    // The fixed seed makes a failing step repeatable.
    std::mt19937 rng(12345);
    List<int> l;
    std::vector<int> ref;
    for (int step = 0; step < 4000; ++step) {
        const int n = static_cast<int>(ref.size());
        const int op = static_cast<int>(rng() % 5);
        // An empty reference forces an append, so the later branches never take a remainder by
        // zero.
        if (op == 0 || n == 0) {
            l.append(step);
            ref.push_back(step);
        } else if (op == 1) {
            // There are n + 1 places to insert, the last one being after the final element, hence
            // n + 1 here and n for erase and move.
            const int i = 1 + static_cast<int>(rng() % (n + 1));
            l.insert(i, step);
            ref.insert(ref.begin() + (i - 1), step);
        } else if (op == 2 && n > 0) {
            const int i = 1 + static_cast<int>(rng() % n);
            l.erase(i);
            ref.erase(ref.begin() + (i - 1));
        } else if (op == 3) {
            const int to = 1 + static_cast<int>(rng() % n), from = 1 + static_cast<int>(rng() % n);
            ASSERT_TRUE(l.move(to, from));
            // The vector repeats the move as erase, then insert. The target index is applied after
            // the removal, which is the meaning move(to, from) must have in both directions.
            const int v = ref[from - 1];
            ref.erase(ref.begin() + (from - 1));
            ref.insert(ref.begin() + (to - 1), v);
        } else {
            if (step % 97 == 0) {
                l.reverse();
                std::reverse(ref.begin(), ref.end());
            }
        }
        ASSERT_EQ(l.size(), static_cast<int>(ref.size()));
        // The size is checked at each step, but the full positional comparison runs only every
        // 50th step or while the list is short, where edits touch the ends most often.
        if (step % 50 == 0 || ref.size() < 5) {
            for (int i = 1; i <= l.size(); ++i) ASSERT_EQ(l[i], ref[i - 1]) << "step " << step << " pos " << i;
        }
    }
    // The positional reads above go through the cache, so a last walk along the links confirms
    // that they hold the same sequence.
    int i = 0;
    for (auto* e = l.first_element(); e; e = e->next, ++i) ASSERT_EQ(e->value, ref[i]);
}

TEST(List, CacheGrowsByATenthPlusTen)
{
    List<int> l;
    l.append(1);
    // New capacity is the needed size plus a tenth of it, rounded down, plus 10: 1 + 0 + 10 = 11,
    // then 12 + 1 + 10 = 23, then 24 + 2 + 10 = 36.
    EXPECT_EQ(l.cache_capacity(), 11);
    for (int k = 2; k <= 12; ++k) l.append(k);
    EXPECT_EQ(l.cache_capacity(), 23);
    for (int k = 13; k <= 24; ++k) l.append(k);
    EXPECT_EQ(l.cache_capacity(), 36);
    // Erasing down to nothing keeps the cache; appending needs no new one.
    while (l.size()) l.erase(1);
    EXPECT_EQ(l.first_element(), nullptr);
    EXPECT_EQ(l.last_element(), nullptr);
    l.append(5);
    EXPECT_EQ(l.cache_capacity(), 36);
    EXPECT_EQ(l[1], 5);
    l.unalloc();
    EXPECT_EQ(l.cache_capacity(), 0);
}

TEST(List, AssignmentReusesLeadingNodes)
{
    List<char> big = make("vwxyz"), small = make("ab");
    List<char> t = make("abcde");
    // Node addresses are remembered so that the test can tell overwritten nodes from newly made
    // ones.
    const auto* n1 = t.first_element();
    const auto* n2 = n1->next;
    t = small;
    EXPECT_EQ(viaCache(t), "ab");
    EXPECT_EQ(viaLinks(t), "ab");
    // Assigning two values to five nodes keeps the first two nodes and makes the second one the
    // last.
    EXPECT_EQ(t.first_element(), n1);
    EXPECT_EQ(t.last_element(), n2);
    t = big;
    EXPECT_EQ(viaCache(t), "vwxyz");
    EXPECT_EQ(viaLinks(t), "vwxyz");
    EXPECT_EQ(t.first_element(), n1);
    List<char> empty;
    t = empty;
    EXPECT_EQ(t.size(), 0);
    List<char> copy(big);
    EXPECT_EQ(viaCache(copy), "vwxyz");
    copy.reverse();
    EXPECT_EQ(copy[1], 'z');
    EXPECT_EQ(viaLinks(copy), "zyxwv");
}

TEST(List, OwnsCopiesOfClassValues)
{
    List<ZRString> l;
    {
        ZRString s("first");
        l.append(s);
    }
    // The original string has left its scope by now, so the reads below work only if the list
    // holds its own copy.
    l.insert(1, ZRString("zero"));
    EXPECT_STREQ(l[1].Chars(), "zero");
    EXPECT_STREQ(l[2].Chars(), "first");
    EXPECT_STREQ(l.last_cpt().Chars(), "first");
}

TEST(List, FatalErrors)
{
    EXPECT_FATAL((List<int>()[1]), "code error in List::operator\\[\\] - index 1 out of bounds");
    EXPECT_FATAL((List<int>().insert(0, 5)), "code error in List::insert - index 0 out of bounds");
    EXPECT_FATAL((List<int>().insert(2, 5)), "code error in List::insert - index 2 out of bounds");
    EXPECT_FATAL((List<int>().erase(1)), "error in List::erase: index 1 out of bounds");
    EXPECT_FATAL((List<int>().first_cpt()), "error in const List<T>::first_cpt: list empty");
    EXPECT_FATAL((ItList<int>().last_cpt()), "error in const List<T>::last_cpt: list empty");
}

TEST(ItList, IteratorEditing)
{
    ItList<int> l;
    ListIter<int> none;
    // A default iterator belongs to no node, and can be passed here only because the list is
    // empty.
    l.insert(none, 2);  // empty list: the iterator is not looked at
    ListIter<int> it = l.first();
    l.insert(it, 1);  // before the first node: becomes first
    EXPECT_EQ(*l.first(), 1);
    EXPECT_EQ(*it, 2);  // still the same node
    l.append(3);

    std::vector<int> seen;
    for (ConstListIter<int> c = l.const_first(); !c.at_end(); ++c) seen.push_back(*c);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));

    ListIter<int> last = l.last();
    // Erasing the last node returns an iterator at the end and also moves the caller's own
    // iterator there, so it does not keep pointing at the removed node.
    ListIter<int> after = l.erase(last);
    EXPECT_TRUE(after.at_end());
    EXPECT_TRUE(last.at_end());
    EXPECT_EQ(l.size(), 2);
    EXPECT_EQ(*l.const_last(), 2);

    ListIter<int> a = l.first(), b = l.last();
    // The node of the second iterator goes before that of the first: from [1, 2], the 2 is put in
    // front of the 1.
    l.move_before(a, b);  // [2, 1]
    EXPECT_EQ(*l.first(), 2);
    ListIter<int> back = l.last();
    --back;
    EXPECT_EQ(*back, 2);
    // Stepping back from the first node leads to the end state, the same one that stepping forward
    // past the last node gives.
    --back;
    EXPECT_TRUE(back.at_end());

    List<int> src;
    src.append(7);
    l = src;
    EXPECT_EQ(l.size(), 1);
    EXPECT_EQ(*l.first(), 7);
}
