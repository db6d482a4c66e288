/*
 * Checks how events travel from a source to its listeners. The tests register listeners with
 * ListenTo under an event number and a tag, raise numbers on the source, and compare the (id, tag)
 * pairs a listener recorded with the expected sequence. Several tests change registrations or
 * raise again from inside OnEvent, so the order of registration decides what a raise still
 * reaches. Others destroy a source or a listener and then raise again. The last one raises on
 * several threads while registrations change.
 */
#include "zrcore/base/zrevent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "zrcore/object/zrobject.h"

namespace {

constexpr int A = 101, B = 102, C = 103;

// Records (id, tag) of every call; an optional action runs inside OnEvent.
struct Recorder : zrEventListener {
    // The call is recorded before the action runs, so an action that looks at calls.size() already
    // counts the call it is in.
    void OnEvent(zrEvent& e, int tag) override
    {
        calls.emplace_back(e.id, tag);
        sources.push_back(e.getSource());
        if (action) action(e, tag);
    }
    std::vector<std::pair<int, int>> calls;
    std::vector<zrEventSource*> sources;
    std::function<void(zrEvent&, int)> action;
};

using Calls = std::vector<std::pair<int, int>>;

TEST(EventIds, CoreNumbersAllocatedFirstInOrder)
{
    const int* ids[] = {&ZREVT_START_PROP_CHANGES, &ZREVT_FINISH_PROP_CHANGES, &ZREVT_PROP_WILL_CHANGE,
                        &ZREVT_PROPCHANGED,        &ZREVT_WILL_CHANGE,         &ZREVT_CHANGED,
                        &ZREVT_OBJDELETING,        &ZREVT_WILL_REMOVE,         &ZREVT_WILL_DELETE,
                        &ZREVT_DELETING,           &ZREVT_CHILD_INSERTED,      &ZREVT_MOVED_UP,
                        &ZREVT_MOVED_DOWN};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(*ids[i], i + 1);
    // The counter is read instead of being assumed to be 13, because other code may have drawn
    // numbers earlier. GetEventID steps it and returns the new value: from 13 it gives 14.
    const int before = zrEventIDServer::msCurrentEventID;
    EXPECT_GE(before, 13);
    EXPECT_EQ(zrEventIDServer::GetEventID(), before + 1);
    EXPECT_EQ(zrEventIDServer::msCurrentEventID, before + 1);
}

TEST(Events, FiltersTagsAndDuplicateRegistrations)
{
    zrEventSource src;
    Recorder all, onlyB, twoTags;
    // Number 0 matches any event, so this listener sees A, B, C and the property events below,
    // with tag 7.
    all.ListenTo(src, 0, 7);
    onlyB.ListenTo(src, B, 1);
    onlyB.ListenTo(src, B, 1);  // the same registration again: one entry
    twoTags.ListenTo(src, A, 1);
    // A different tag makes a separate entry, unlike the repeated pair above, so one raise of A
    // calls this listener twice, in registration order.
    twoTags.ListenTo(src, A, 2);
    src.RaiseEvent(A);
    src.RaiseEvent(B, &all, nullptr);
    EXPECT_EQ(all.calls, (Calls{{A, 7}, {B, 7}}));
    EXPECT_EQ(onlyB.calls, (Calls{{B, 1}}));
    EXPECT_EQ(twoTags.calls, (Calls{{A, 1}, {A, 2}}));
    EXPECT_EQ(all.sources, (std::vector<zrEventSource*>{&src, &src}));

    zrEvent e(C, &src, &all);
    src.RaiseEvent(e);
    EXPECT_EQ(e.getSource(), &src);
    EXPECT_EQ(e.data1, &src);
    EXPECT_EQ(all.calls.back(), std::make_pair(C, 7));

    RaisePropChanged(src);
    // Calls 0 to 2 were A, B and C, so the two events of the helper land at 3 and 4: the property
    // event first, then the general change.
    EXPECT_EQ(all.calls[3], std::make_pair(ZREVT_PROPCHANGED, 7));
    EXPECT_EQ(all.calls[4], std::make_pair(ZREVT_CHANGED, 7));
    RaisePropChanged(nullptr);  // nothing

    zrEventSource silent;
    silent.RaiseEvent(A);  // nobody ever listened
    zrEventSource copy(src);
    copy.RaiseEvent(A);
    EXPECT_EQ(all.calls.size(), 5u) << "a copied source has no listeners";
}

TEST(Events, RemovalDuringRaiseSkipsRemovedForRestOfRaise)
{
    zrEventSource src;
    Recorder first, second, self;
    // Registration order matters: first must be called before second, so that its action takes
    // second out before the walk gets there.
    first.ListenTo(src, 0, 1);
    self.ListenTo(src, A, 1);
    self.ListenTo(src, A, 2);
    second.ListenTo(src, 0, 1);
    first.action = [&](zrEvent& e, int) {
        if (e.id == A) second.RemoveSource(src);
    };
    // This drops both entries for A while the one with tag 1 is being delivered, so the walk must
    // skip tag 2 and still be able to continue from the current entry.
    self.action = [&](zrEvent&, int) { self.RemoveSource(src, A); };
    src.RaiseEvent(A);
    EXPECT_EQ(first.calls.size(), 1u);
    EXPECT_EQ(self.calls, (Calls{{A, 1}})) << "its second entry is gone for this raise";
    EXPECT_TRUE(second.calls.empty());
    // After the raise the entries are purged; re-registering works again.
    src.RaiseEvent(A);
    EXPECT_EQ(first.calls.size(), 2u);
    EXPECT_EQ(self.calls.size(), 1u);
    EXPECT_TRUE(second.calls.empty());
    self.action = nullptr;
    self.ListenTo(src, A, 2);
    src.RaiseEvent(A);
    EXPECT_EQ(self.calls.back(), std::make_pair(A, 2));
}

TEST(Events, RegistrationDuringRaiseIsReachedBySameRaise)
{
    zrEventSource src;
    Recorder adder, late, lateOther;
    adder.ListenTo(src, A, 0);
    adder.action = [&](zrEvent&, int) {
        // The entry is added while the walk for A is under way and must be met by that same walk.
        // The one for B stays silent, since neither A nor the nested C matches it.
        late.ListenTo(src, A, 5);
        lateOther.ListenTo(src, B, 5);
        // A nested raise of the same source from inside a listener.
        if (adder.calls.size() == 1) src.RaiseEvent(C);
    };
    src.RaiseEvent(A);
    EXPECT_EQ(late.calls, (Calls{{A, 5}}));
    EXPECT_TRUE(lateOther.calls.empty());
    EXPECT_EQ(adder.calls.size(), 1u);
    // Re-adding an entry removed during a raise revives it (no duplicate).
    adder.action = [&](zrEvent&, int) {
        // By now late is registered from the first raise. Removing and adding it in one action
        // must leave one live entry, so the two raises bring one call apiece: 1 + 2 = 3.
        late.RemoveSource(src, A);
        late.ListenTo(src, A, 5);
    };
    src.RaiseEvent(A);
    src.RaiseEvent(A);
    EXPECT_EQ(late.calls, (Calls{{A, 5}, {A, 5}, {A, 5}}));
}

TEST(Events, BaseListenerForwardsToEventHandler)
{
    struct Handler : ZRObject {
        void OnEvent(zrEvent& e, int tag) override { got.emplace_back(e.id, tag); }
        Calls got;
    } handler;
    zrEventSource src;
    zrEventListener plain;  // no handler: the event is simply dropped
    zrEventListener forwarding;
    forwarding.setEventHandler(handler);
    EXPECT_EQ(forwarding.getEventHandler(), &handler);
    plain.ListenTo(src, 0, 1);
    forwarding.ListenTo(src, A, 2);
    src.RaiseEvent(A);
    src.RaiseEvent(B);
    EXPECT_EQ(handler.got, (Calls{{A, 2}}));
}

TEST(Events, DelegationChainEndsWithoutDelegate)
{
    zrEventSource src;
    Recorder head, middle, tail, stray;
    // Only head is registered at first; the others are reached through Delegate. A runs head,
    // middle and tail and stops there, while B stops at middle, whose action delegates A alone.
    head.setDelegate(&middle);
    middle.setDelegate(&tail);
    tail.setDelegate(&stray);
    head.action = [](zrEvent& e, int) { e.Delegate(); };
    middle.action = [](zrEvent& e, int) {
        if (e.id == A) e.Delegate();
    };
    // The flag must read false here although middle has just delegated, otherwise tail would seem
    // to have delegated as well.
    tail.action = [](zrEvent& e, int) { EXPECT_FALSE(e.delegated); };
    head.ListenTo(src, 0, 9);
    src.RaiseEvent(A);
    src.RaiseEvent(B);
    EXPECT_EQ(head.calls, (Calls{{A, 9}, {B, 9}}));
    EXPECT_EQ(middle.calls, (Calls{{A, 9}, {B, 9}})) << "the delegate gets the entry's tag";
    EXPECT_EQ(tail.calls, (Calls{{A, 9}}));
    EXPECT_TRUE(stray.calls.empty()) << "tail did not delegate";
    EXPECT_EQ(head.GetDelegate(), &middle);

    Recorder lone;  // delegating without a delegate ends the chain
    lone.action = [](zrEvent& e, int) { e.Delegate(); };
    lone.ListenTo(src, A, 0);
    src.RaiseEvent(A);
    EXPECT_EQ(lone.calls.size(), 1u);
}

TEST(Events, RemovingOneNumberKeepsOtherRegistrationAndSource)
{
    zrEventSource src, other;
    Recorder l;
    l.ListenTo(src, A, 0);
    l.ListenTo(src, B, 0);
    l.ListenTo(other, A, 0);
    l.RemoveSource(src, A);
    src.RaiseEvent(A);
    src.RaiseEvent(B);
    EXPECT_EQ(l.calls, (Calls{{B, 0}}));
    // The source is still in the listener's list: removing B everywhere
    // reaches it, and leaves the other source alone.
    l.RemoveAllSources(B);
    src.RaiseEvent(B);
    other.RaiseEvent(A);
    EXPECT_EQ(l.calls, (Calls{{B, 0}, {A, 0}}));
    l.RemoveAllSources();
    other.RaiseEvent(A);
    EXPECT_EQ(l.calls.size(), 2u);
}

TEST(Events, DestroyedSourceAnnouncesItselfAndLeavesNoTrace)
{
    Recorder a, b;
    zrEventSource keep;
    a.ListenTo(keep, 0, 0);
    {
        auto src = std::make_unique<zrEventSource>();
        // reset() clears the smart pointer before it deletes the object, so the address is saved
        // to compare with data1 during the destruction.
        zrEventSource* raw = src.get();
        a.ListenTo(*src, A, 1);
        a.ListenTo(*src, ZREVT_DELETING, 2);
        b.ListenTo(*src, 0, 3);
        b.action = [&](zrEvent& e, int) { EXPECT_EQ(e.data1, raw); };
        src.reset();
        EXPECT_EQ(a.calls, (Calls{{ZREVT_DELETING, 2}}));
        EXPECT_EQ(b.calls, (Calls{{ZREVT_DELETING, 3}}));
    }
    // Their source lists no longer name it: these walk the lists.
    a.RemoveAllSources(A);
    b.RemoveAllSources();
    keep.RaiseEvent(B);
    EXPECT_EQ(a.calls.back(), std::make_pair(B, 0));

    // A listener that dies first takes its entries away.
    zrEventSource src2;
    {
        Recorder shortLived;
        shortLived.ListenTo(src2, 0, 0);
    }
    src2.RaiseEvent(A);  // must not reach the dead listener
}

TEST(Events, EventNodeDiesAsSourceFirst)
{
    Recorder watcher;
    zrEventSource upstream;
    std::vector<int> order;
    struct Node : zrEventNode {
        std::vector<int>* order;
        void OnEvent(zrEvent& e, int) override { order->push_back(e.id); }
    };
    {
        Node node;
        node.order = &order;
        watcher.ListenTo(node, 0, 4);
        node.ListenTo(upstream, 0, 0);
        upstream.RaiseEvent(A);
        // Copying carries over the order pointer but no registrations. If the copy listened to
        // upstream, B would be recorded twice; if it kept watcher, the raise of C and its own
        // destruction would show up in watcher.calls.
        Node copy(node);  // copies are empty
        upstream.RaiseEvent(B);
        copy.RaiseEvent(C);
    }
    EXPECT_EQ(order, (std::vector<int>{A, B}));
    EXPECT_EQ(watcher.calls, (Calls{{ZREVT_DELETING, 4}}));
    upstream.RaiseEvent(C);  // the node no longer listens
    EXPECT_EQ(order.size(), 2u);
}

// Raises on several threads while another thread keeps adding and removing
// a listener: entries must never be freed under a walk (sanitizer builds
// turn such a fault into a report), and the steady listener gets every event.
TEST(Events, ConcurrentRaisesAndRemovals)
{
    struct Counter : zrEventListener {
        void OnEvent(zrEvent&, int) override { n.fetch_add(1); }
        std::atomic<long> n{0};
    };
    zrEventSource src;
    Counter steady, churn;
    // Registered before a thread starts and not removed while they run, so the expected count is
    // exact: 3 * 20000 = 60000.
    steady.ListenTo(src, A, 0);
    constexpr int kRaisers = 3, kRaises = 20000;
    std::atomic<bool> done{false};
    std::thread churner([&] {
        int i = 0;
        while (!done.load()) {
            // Both branches below undo this registration, so a pass ends with no entry and the
            // final check holds wherever the loop stops.
            churn.ListenTo(src, A, i % 3);
            if (i % 2)
                churn.RemoveSource(src, A);
            else
                churn.RemoveAllSources();
            ++i;
        }
    });
    std::vector<std::thread> raisers;
    for (int t = 0; t < kRaisers; ++t)
        raisers.emplace_back([&] {
            for (int i = 0; i < kRaises; ++i) src.RaiseEvent(A);
        });
    for (auto& t : raisers) t.join();
    done = true;
    churner.join();
    EXPECT_EQ(steady.n.load(), long(kRaisers) * kRaises);
    churn.n = 0;
    src.RaiseEvent(A);
    EXPECT_EQ(churn.n.load(), 0) << "churn ended unregistered";
}

}  // namespace
