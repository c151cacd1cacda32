/*
 * Drives a real message manager through registration, posting, deferral, queueing and dispatch,
 * and checks which handlers ran, in what order, and what reached a fake network. The fixture
 * builds a fresh manager for each test and points the global manager pointers at it. Receivers
 * append to one shared call list, which tests compare with an expected sequence. An optional
 * action in a receiver lets a test call back into the manager while a dispatch is still running.
 * The last test stands apart from the fixture and checks a manager that only records what it is
 * given.
 */
#include "framework/messages/game_message_mgr.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/memory/typed_values.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_mgr.h"
#include "framework/objects/object_factory.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/fake_network_mgr.h"
#include "testsupport/framework/recording_message_mgr.h"

namespace {

// Slot 3 of a game whose server (owner of group 1) is slot 0; this machine owns group 2.
class MgrTestGroups final : public IKvRecipientGroups {
public:
    int8_t GetLocalPlayerSlot() const override { return 3; }
    // Has to agree with OwnsGroup below: group 2 maps to slot 3, the local slot, while group 1
    // maps to slot 0 and so belongs to another machine.
    int8_t GetGroupOwner(uint8_t group) const override { return group == 2 ? 3 : 0; }
    // Both arguments are ignored: the mask is slots 0, 3 and 5 for whichever group is asked about.
    uint64_t GetGroupMask(uint8_t, uint8_t) const override {
        return KvSlotBit(0) | KvSlotBit(3) | KvSlotBit(5);
    }
    bool OwnsGroup(uint8_t group) const override { return group == 2; }
};

// A receiver that notes each call as "<name>:<id>" and may act from inside its handler.
class MgrTestReceiver {
public:
    MgrTestReceiver(std::string name, std::vector<std::string>* calls)
        : mName(std::move(name)), mCalls(calls) {}
    // The call is noted and the message's fields are copied before the action runs, so the notes
    // show the message as it arrived, whatever the action then does to it or to the registrations.
    void On(KvGameMessage* message) {
        mCalls->push_back(mName + ":" + std::to_string(message->GetId()));
        mSeenMask = message->GetRecipients();
        mSeenSender = message->GetSender();
        mSeenFromNetwork = message->IsFromNetwork();
        if (mAction) {
            mAction(message);
        }
    }
    std::string mName;
    std::vector<std::string>* mCalls;
    std::function<void(KvGameMessage*)> mAction;
    uint64_t mSeenMask = 0;
    int8_t mSeenSender = -1;
    bool mSeenFromNetwork = false;
};

// Counts how many handler objects the manager deleted.
int gMgrTestHandlersDeleted = 0;
// Points at its receiver without owning it. Destruction touches only the counter, so the count
// alone tells whether an owned handler was deleted or an unowned one left alone.
class MgrTestCountedHandler final : public IKvGameMessageHandler {
public:
    explicit MgrTestCountedHandler(MgrTestReceiver* target) : mTarget(target) {}
    ~MgrTestCountedHandler() override { ++gMgrTestHandlersDeleted; }
    void Invoke(KvGameMessage* message) override { mTarget->On(message); }
    bool IsBoundTo(const void* object) const override { return object == mTarget; }
    const void* GetObject() const override { return mTarget; }

private:
    MgrTestReceiver* mTarget;
};

class GameMessageMgrTest : public ::testing::Test {
public:
    void SetUp() override {
        gKvObjectFactory = &mFactory;
        mFactory.Initialize();
        gKvRecipientGroups = &mGroups;
        InstallNewMgr();
        ASSERT_EQ(mMgr->Initialize(), 0);
        // The counter is global and outlives a test. A handler destroyed at the end of an earlier
        // test, such as an unowned one on the stack, would otherwise be counted in this one.
        gMgrTestHandlersDeleted = 0;
    }
    void TearDown() override {
        mReceivers.clear();
        // The manager goes while the factory and the group lookup are still installed; their
        // globals are cleared only afterwards.
        mOwned.reset();
        gKvRecipientGroups = nullptr;
        gKvObjectFactory = nullptr;
    }

    // Each receiver has an allocation of its own, so its address stays valid when the vector
    // grows. The registered handler is bound to that address.
    MgrTestReceiver* AddReceiver(const std::string& name, uint16_t id, int32_t priority) {
        mReceivers.push_back(std::make_unique<MgrTestReceiver>(name, &mCalls));
        MgrTestReceiver* receiver = mReceivers.back().get();
        Register(receiver, id, priority);
        return receiver;
    }
    // Makes a new handler object per call and passes it as owned, so the manager deletes it when
    // the registration ends and a test must not. Calling this again for the same receiver and id
    // replaces the earlier registration, which is how a receiver changes its priority.
    void Register(MgrTestReceiver* receiver, uint16_t id, int32_t priority) {
        mMgr->RegisterProcessor(id, new KvGameMessageHandler<MgrTestReceiver>(receiver, &MgrTestReceiver::On),
                                priority, 1);
    }

    // The caller receives the message with one reference and has to give it up, either with
    // RemoveRef or by handing the message to PostAndRelease.
    static KvGameMessage* Make(uint16_t id, uint64_t mask) {
        KvGameMessage* message = KvGameMessage::Create(id);
        message->SetRecipients(mask);
        return message;
    }
    // Switches deferral with a posted message instead of a direct call. A resume is posted while
    // posting is still deferred, so the manager has to act on it at once; held back with the
    // others, it could never end the deferral.
    void Defer(bool on) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_DeferDispatch);
        message->AddBool(on);
        mMgr->PostAndRelease(message);
    }

    KvObjectFactory mFactory;
    MgrTestGroups mGroups;
    // The old manager is destroyed before the new one is built, so the two never exist together.
    // The new one is not initialized yet: callers run Initialize before they register anything,
    // because that builds the processor table. Both globals must name the same object, since the
    // group-owner calls go through the global manager.
    void InstallNewMgr() {
        mOwned.reset();
        // The tests use ids from 200 up, above the base class's default maximum of 195, so they
        // need this class, whose highest id is 515.
        mOwned = std::make_unique<OruMessageMgr>();
        mMgr = mOwned.get();
        gOruMessageMgr = mMgr;
        gKvGameMessageMgr = mMgr;
    }
    std::unique_ptr<OruMessageMgr> mOwned;
    OruMessageMgr* mMgr = nullptr;
    TsFakeNetworkMgr mNetwork;
    std::vector<std::string> mCalls;
    std::vector<std::unique_ptr<MgrTestReceiver>> mReceivers;
};

// The local slot here must match the one MgrTestGroups reports. Slot 5 plays the player on another
// machine.
const uint64_t kLocal = KvSlotBit(3);
const uint64_t kRemote = KvSlotBit(5);

// Each case has an id of its own, 301 to 304, so receivers left from earlier cases stay silent. In
// the last case the priorities 100, 0, 50, 0, 100 put r4 before r0 (both 100, r4 newer), then r2
// at 50, then r3 before r1 (both 0).
TEST_F(GameMessageMgrTest, HandlersRunInDescendingPriorityNewestFirstAmongEquals) {
    struct OrderCase {
        std::vector<int32_t> priorities; // registered in this order as r0, r1, ...
        std::vector<std::string> order;
    };
    const std::vector<OrderCase> cases = {
        {{5, 10, 5}, {"r1", "r2", "r0"}},
        {{0, 0, 0}, {"r2", "r1", "r0"}},
        {{-1, 3, 3, 100}, {"r3", "r2", "r1", "r0"}},
        {{100, 0, 50, 0, 100}, {"r4", "r0", "r2", "r3", "r1"}},
    };
    uint16_t id = 300;
    for (const OrderCase& c : cases) {
        ++id;
        for (size_t i = 0; i < c.priorities.size(); ++i) {
            AddReceiver("r" + std::to_string(i), id, c.priorities[i]);
        }
        mCalls.clear();
        mMgr->PostAndRelease(Make(id, kLocal));
        std::vector<std::string> expected;
        for (const std::string& name : c.order) {
            expected.push_back(name + ":" + std::to_string(id));
        }
        EXPECT_EQ(mCalls, expected);
    }
}

// A member function bound through a base class is looked up when the message arrives: the
// override of the object's class then runs, also when the object was registered by its base
// part's constructor, before it was whole.
class MgrTestBaseReceiver {
public:
    MgrTestBaseReceiver(KvGameMessageMgr* mgr, std::vector<std::string>* calls) : mCalls(calls) {
        mgr->RegisterProcessor(
            60, new KvGameMessageHandler<MgrTestBaseReceiver>(this, &MgrTestBaseReceiver::On), 0, 1);
    }
    virtual ~MgrTestBaseReceiver() = default;
    virtual void On(KvGameMessage* message) { mCalls->push_back("base:" + std::to_string(message->GetId())); }
    std::vector<std::string>* mCalls;
};
class MgrTestDerivedReceiver final : public MgrTestBaseReceiver {
public:
    using MgrTestBaseReceiver::MgrTestBaseReceiver;
    void On(KvGameMessage* message) override {
        mCalls->push_back("derived:" + std::to_string(message->GetId()));
    }
};

TEST_F(GameMessageMgrTest, AVirtualHandlerRunsTheOverrideOfTheObjectsClass) {
    // The order of these two declarations decides the expected calls: both register with priority
    // 0 in their constructors, so the one made second is called first.
    MgrTestDerivedReceiver derived(mMgr, &mCalls);
    MgrTestBaseReceiver base(mMgr, &mCalls);
    mMgr->PostAndRelease(Make(60, kLocal));
    EXPECT_EQ(mCalls, (std::vector<std::string>{"base:60", "derived:60"}));
    mMgr->UnregisterProcessor(60, &base);
    // Unregistered through a base pointer and then looked up through a derived one: both have to
    // resolve to the same identity.
    mMgr->UnregisterProcessor(60, static_cast<MgrTestBaseReceiver*>(&derived));
    EXPECT_FALSE(mMgr->IsRegistered(&derived));
}

TEST_F(GameMessageMgrTest, RegisteringAnObjectAgainReplacesItsEarlierHandler) {
    MgrTestReceiver receiver("r", &mCalls);
    mMgr->RegisterProcessor(40, new MgrTestCountedHandler(&receiver), 1, 1);
    // Same object and same id, so the first handler is deleted during this call. The count is 1
    // before any message is sent, and the message below is heard once, not twice.
    mMgr->RegisterProcessor(40, new MgrTestCountedHandler(&receiver), 7, 1);
    EXPECT_EQ(gMgrTestHandlersDeleted, 1);
    mMgr->PostAndRelease(Make(40, kLocal));
    EXPECT_EQ(mCalls, (std::vector<std::string>{"r:40"}));

    mMgr->UnregisterProcessor(40, &receiver);
    EXPECT_EQ(gMgrTestHandlersDeleted, 2);
    EXPECT_FALSE(mMgr->IsRegistered(&receiver));

    // Lives on the stack, so it is registered as unowned and unregistered before the scope ends.
    // Its own destructor raises the counter only after the last check.
    MgrTestCountedHandler unowned(&receiver);
    mMgr->RegisterProcessorUnowned(41, &unowned, 0);
    EXPECT_TRUE(mMgr->IsRegistered(&receiver));
    mMgr->UnregisterProcessor(41, &receiver);
    EXPECT_EQ(gMgrTestHandlersDeleted, 2) << "an unowned handler stays with its owner";
}

TEST_F(GameMessageMgrTest, LocalAndRemoteRecipientsSplitBetweenHandlersAndTheNetwork) {
    struct SplitCase {
        std::string name;
        uint64_t mask;
        bool fromNetwork;
        bool toNetwork;
        uint64_t networkMask;
        bool dispatched;
        uint64_t handlerMask;
    };
    // The mask a handler sees depends on the path. With slots 3 and 5 set, the network takes slot
    // 5 alone and the local bit stays off while handlers run, so they see only slot 5. With slot 3
    // alone there is no hand-off and the bit stays. A message marked as coming from the network is
    // dispatched with its mask untouched, even when slot 3 is not in it.
    const std::vector<SplitCase> cases = {
        {"local only", kLocal, false, false, 0, true, kLocal},
        {"remote only", kRemote, false, true, kRemote, false, 0},
        {"both", kLocal | kRemote, false, true, kRemote, true, kRemote},
        {"nobody", 0, false, false, 0, false, 0},
        {"from the network", kLocal | kRemote, true, false, 0, true, kLocal | kRemote},
        {"from the network, not for us", kRemote, true, false, 0, true, kRemote},
    };
    MgrTestReceiver* receiver = AddReceiver("h", 200, 0);
    for (const SplitCase& c : cases) {
        mCalls.clear();
        mNetwork.Clear();
        // Cases that dispatch nothing leave this field as it was, so it is zeroed to match their
        // expected 0.
        receiver->mSeenMask = 0;
        KvGameMessage* message = Make(200, c.mask);
        message->SetFromNetwork(c.fromNetwork);
        mMgr->Post(message, 1);
        ASSERT_EQ(mNetwork.Sent().size(), c.toNetwork ? 1u : 0u) << c.name;
        if (c.toNetwork) {
            // Pointers are compared: the hand-off gets the message itself, not a copy.
            EXPECT_EQ(mNetwork.Sent()[0].message, message) << c.name;
            EXPECT_EQ(mNetwork.Sent()[0].recipients, c.networkMask) << c.name;
            EXPECT_EQ(mNetwork.Sent()[0].flush, 1) << c.name;
        }
        EXPECT_EQ(mCalls.size(), c.dispatched ? 1u : 0u) << c.name;
        EXPECT_EQ(receiver->mSeenMask, c.handlerMask) << c.name;
        message->RemoveRef();
    }
}

TEST_F(GameMessageMgrTest, GroupOwnerPostsReachOnlyTheOwnersMachine) {
    AddReceiver("h", 201, 0);
    struct OwnerCase {
        std::string name;
        std::function<void(KvGameMessageMgr&, KvGameMessage*)> call;
        size_t dispatchedNow;
        size_t dispatchedAtDrain;
        size_t toNetwork;
    };
    // This machine owns group 2 but not group 1. Posting as owner dispatches inside the call.
    // Sending as owner reaches the network at once but the local handlers only at the next drain,
    // hence 0 now and 1 after the update. For a group owned elsewhere nothing happens at all; the
    // message is not forwarded to the owner.
    const std::vector<OwnerCase> cases = {
        {"post, owner", [](KvGameMessageMgr& m, KvGameMessage* g) { m.PostIfGroupOwner(2, g, 0); }, 1, 0, 1},
        {"post, not owner", [](KvGameMessageMgr& m, KvGameMessage* g) { m.PostIfGroupOwner(1, g, 0); }, 0, 0,
         0},
        {"send, owner", [](KvGameMessageMgr& m, KvGameMessage* g) { m.SendIfGroupOwner(2, g, 0); }, 0, 1, 1},
        {"send, not owner", [](KvGameMessageMgr& m, KvGameMessage* g) { m.SendIfGroupOwner(1, g, 0); }, 0, 0,
         0},
    };
    for (const OwnerCase& c : cases) {
        mCalls.clear();
        mNetwork.Clear();
        KvGameMessage* message = Make(201, kLocal | kRemote);
        c.call(*mMgr, message);
        EXPECT_EQ(mCalls.size(), c.dispatchedNow) << c.name;
        EXPECT_EQ(mNetwork.Sent().size(), c.toNetwork) << c.name;
        // Also empties the frame queue, so a message sent in one case is not counted in the next.
        mMgr->Update();
        EXPECT_EQ(mCalls.size(), c.dispatchedNow + c.dispatchedAtDrain) << c.name;
        message->RemoveRef();
    }
    // The queued copy keeps the local bit: the network got the whole mask.
    mNetwork.Clear();
    KvGameMessage* message = Make(201, kLocal | kRemote);
    mMgr->SendIfGroupOwner(2, message, 0);
    // A plain post would have stripped the local bit before the hand-off, leaving slot 5 alone.
    EXPECT_EQ(mNetwork.Sent()[0].recipients, kLocal | kRemote);
    mMgr->Update();
    message->RemoveRef();
}

TEST_F(GameMessageMgrTest, DeferralHoldsPostsUntilTheMatchingResume) {
    struct DeferCase {
        std::string name;
        std::string steps; // D defer, R resume, P post a message, S send, Q queue, U update
        std::vector<std::string> calls;
        int32_t deferralAfter;
    };
    // In DSQUP the send arrives at once as 1, the queued message arrives at the update as 2, and
    // the post tagged 3 is held because the count is still 1. In DDPRP the resume only lowers the
    // count from 2 to 1, so both posts stay held. A resume at count 0 is dropped: in RDP the defer
    // after it therefore gives 1, not 0, and the post waits.
    const std::vector<DeferCase> cases = {
        {"three posts wait for one resume", "DPPPR", {"h:1", "h:2", "h:3"}, 0},
        {"posting resumes at once after it", "DPRP", {"h:1", "h:2"}, 0},
        {"nested deferrals need two resumes", "DDPRP", {}, 1},
        {"nested deferrals, both resumed", "DDPRPR", {"h:1", "h:2"}, 0},
        {"send and queue ignore the deferral", "DSQUP", {"h:1", "h:2"}, 1},
        {"a stray resume does not go below zero", "RDP", {}, 1},
        {"a stray resume, then defer and resume", "RRDPR", {"h:1"}, 0},
    };
    std::vector<std::string> tags;
    MgrTestReceiver* receiver = AddReceiver("h", 202, 0);
    // All messages here share one id, so the call list cannot tell them apart; the tag in
    // parameter 0 can.
    receiver->mAction = [&tags](KvGameMessage* m) {
        tags.push_back("h:" + std::to_string(m->GetParam(0)->GetUShort()));
    };
    for (const DeferCase& c : cases) {
        TsLogCapture log;
        // The resumes that end the previous case release its held posts to this same receiver.
        // Their tags are thrown away here, before the new steps begin.
        tags.clear();
        uint16_t tag = 0;
        for (char step : c.steps) {
            if (step == 'D' || step == 'R') {
                Defer(step == 'D');
                continue;
            }
            if (step == 'U') {
                mMgr->Update();
                continue;
            }
            KvGameMessage* message = Make(202, kLocal | kRemote);
            message->AddUShort(++tag);
            if (step == 'P') {
                mMgr->Post(message, 1);
            } else if (step == 'S') {
                mMgr->Send(message, 0);
            } else {
                mMgr->Queue(message);
            }
            // Dropped even while the message is still waiting, because a queue holds a reference
            // of its own until it has dispatched the message.
            message->RemoveRef();
        }
        EXPECT_EQ(tags, c.calls) << c.name;
        EXPECT_EQ(mMgr->GetDeferralCount(), c.deferralAfter) << c.name;
        if (c.steps[0] == 'R') {
            EXPECT_TRUE(
                log.Contains("KvGameMessageMgr::OnDeferDispatch: resume without a deferral, ignored\n"))
                << c.name;
        }
        // Leave the manager undeferred for the next case.
        while (mMgr->GetDeferralCount() > 0) {
            Defer(false);
        }
    }
}

TEST_F(GameMessageMgrTest, DeferredMessagesAreSentInPostingOrderWithOneReferenceEach) {
    std::vector<uint16_t> seen;
    MgrTestReceiver* receiver = AddReceiver("h", 203, 0);
    receiver->mAction = [&seen](KvGameMessage* m) { seen.push_back(m->GetParam(0)->GetUShort()); };
    Defer(true);
    std::vector<KvGameMessage*> posted;
    for (uint16_t tag = 1; tag <= 3; ++tag) {
        KvGameMessage* message = Make(203, kLocal | kRemote);
        message->AddUShort(tag);
        mMgr->Post(message, 1);
        EXPECT_EQ(message->GetRefCount(), 2) << "the creator's and the deferred queue's";
        posted.push_back(message);
    }
    EXPECT_EQ(mMgr->GetDeferredCount(), 3);
    // Once the creators' references are gone, the deferred queue alone keeps the three messages
    // alive until the resume.
    for (KvGameMessage* message : posted) {
        message->RemoveRef();
    }
    EXPECT_TRUE(seen.empty());
    Defer(false);
    EXPECT_EQ(seen, (std::vector<uint16_t>{1, 2, 3}));
    ASSERT_EQ(mNetwork.Sent().size(), 3u);
    for (const TsRecordedMessage& sent : mNetwork.Sent()) {
        EXPECT_EQ(sent.flush, 0) << "the resume sends with flush 0";
        // The count would be 2 if the resume kept the deferred queue's reference after sending.
        EXPECT_EQ(sent.message->GetRefCount(), 1) << "only the network record still holds it";
    }
}

// The message goes to the local slot only, so no network record holds it and the release inside
// PostAndRelease is the last one. No other message is made before Alloc, so the pool can hand out
// the same record again. After the post the old pointer is only compared, never read.
TEST_F(GameMessageMgrTest, PostAndReleaseReturnsTheMessageToItsPool) {
    AddReceiver("h", 204, 0);
    KvGameMessage* message = Make(204, kLocal);
    mMgr->PostAndRelease(message);
    KvGameMessage* next = KvGameMessage::Alloc();
    EXPECT_EQ(next, message) << "the released record is the next one handed out";
    next->RemoveRef();
}

TEST_F(GameMessageMgrTest, QueuedMessagesWaitForTheNextDrainAndSkipTheNetwork) {
    MgrTestReceiver* first = AddReceiver("h", 205, 0);
    AddReceiver("g", 206, 0);
    // The follow-up is queued while the drain is running, and the drain goes on until the queue is
    // empty, so one update covers both. Both masks include the remote slot, which shows that the
    // queue path, not the mask, keeps them off the network.
    first->mAction = [this](KvGameMessage*) {
        KvGameMessage* follow = Make(206, kLocal | kRemote);
        mMgr->Queue(follow);
        follow->RemoveRef();
    };
    KvGameMessage* message = Make(205, kLocal | kRemote);
    mMgr->Queue(message);
    message->RemoveRef();
    EXPECT_TRUE(mCalls.empty());
    EXPECT_EQ(mMgr->GetQueuedCount(), 1);

    mMgr->Update();
    EXPECT_EQ(mCalls, (std::vector<std::string>{"h:205", "g:206"})) << "queued by a handler: the same drain";
    EXPECT_TRUE(mNetwork.Sent().empty());
    EXPECT_EQ(mMgr->GetQueuedCount(), 0);
}

TEST_F(GameMessageMgrTest, ADrainEndsEvenWhenHandlersKeepQueueing) {
    TsLogCapture log;
    MgrTestReceiver* looping = AddReceiver("h", 207, 0);
    int64_t count = 0;
    // Puts the very message it was handed back into the queue, so the queue never runs dry and
    // only the per-frame limit ends the drain: 100000 dispatches, with the last re-queued message
    // left over.
    looping->mAction = [this, &count](KvGameMessage* m) {
        ++count;
        mMgr->Queue(m);
    };
    // Room for the 100000 calls of the first update and the single one of the second, so the list
    // does not grow during the drain.
    mCalls.reserve(KvGameMessageMgr::kMaxDrainPerFrame + 1);
    KvGameMessage* message = Make(207, kLocal);
    mMgr->Queue(message);
    message->RemoveRef();
    mMgr->Update();
    EXPECT_EQ(count, KvGameMessageMgr::kMaxDrainPerFrame);
    EXPECT_EQ(mMgr->GetQueuedCount(), 1);
    EXPECT_TRUE(log.Contains("KvGameMessageMgr::DrainFrameQueue: "));
    // Without the action, the message left over is dispatched once more and not queued again.
    looping->mAction = nullptr;
    mMgr->Update();
}

TEST_F(GameMessageMgrTest, HandlersMayChangeRegistrationsWhileTheirIdIsDispatched) {
    struct ChangeCase {
        std::string name;
        // What r0 (priority 10, runs first) does; r1 (5) and r2 (1) follow.
        std::function<void(GameMessageMgrTest&, std::vector<MgrTestReceiver*>&)> action;
        std::vector<std::string> firstDispatch;
        std::vector<std::string> secondDispatch;
    };
    // A removed record stays linked until the dispatch ends, so the walk can step on from it. r3
    // at priority 3 goes in between r1 at 5 and r2 at 1, still ahead of the walk, and is called in
    // the same dispatch. Registering r0 again at 0 puts a new record behind r2, so r0 runs twice
    // in the first dispatch and last in the second. Clearing or terminating leaves nothing to call
    // after r0.
    const std::vector<ChangeCase> cases = {
        {"removes itself",
         [](GameMessageMgrTest& t, auto& r) { t.mMgr->UnregisterProcessor(208, r[0]); },
         {"r0", "r1", "r2"},
         {"r1", "r2"}},
        {"removes the next",
         [](GameMessageMgrTest& t, auto& r) { t.mMgr->UnregisterProcessor(208, r[1]); },
         {"r0", "r2"},
         {"r0", "r2"}},
        {"adds one below",
         [](GameMessageMgrTest& t, auto&) { t.AddReceiver("r3", 208, 3); },
         {"r0", "r1", "r3", "r2"},
         {"r0", "r1", "r3", "r2"}},
        {"re-registers itself below the others",
         [](GameMessageMgrTest& t, auto& r) {
             t.Register(r[0], 208, 0);
             r[0]->mAction = nullptr;
         },
         {"r0", "r1", "r2", "r0"},
         {"r1", "r2", "r0"}},
        {"clears every handler", [](GameMessageMgrTest& t, auto&) { t.mMgr->ClearProcessors(); }, {"r0"}, {}},
        {"terminates the manager", [](GameMessageMgrTest& t, auto&) { t.mMgr->Terminate(); }, {"r0"}, {}},
    };
    for (const ChangeCase& c : cases) {
        // The old manager goes before the receivers are cleared, so no handler stays registered
        // for a receiver that is gone.
        InstallNewMgr();
        ASSERT_EQ(mMgr->Initialize(), 0);
        mReceivers.clear();
        std::vector<MgrTestReceiver*> r = {AddReceiver("r0", 208, 10), AddReceiver("r1", 208, 5),
                                           AddReceiver("r2", 208, 1)};
        // Limits the change to the first dispatch. Otherwise the case that adds r3 would add
        // another one in the second.
        bool once = true;
        r[0]->mAction = [this, &c, &r, &once](KvGameMessage*) {
            if (once) {
                once = false;
                c.action(*this, r);
            }
        };
        // The first round shows the change taking effect in the middle of a dispatch, the second
        // the handler list it leaves behind.
        for (const auto* expected : {&c.firstDispatch, &c.secondDispatch}) {
            mCalls.clear();
            mMgr->PostAndRelease(Make(208, kLocal));
            std::vector<std::string> names;
            for (const std::string& call : mCalls) {
                names.push_back(call.substr(0, call.find(':')));
            }
            EXPECT_EQ(names, *expected) << c.name;
        }
    }
}

TEST_F(GameMessageMgrTest, AMessageFromThePeerKeepsThePeersSenderSlot) {
    MgrTestReceiver* receiver = AddReceiver("h", 209, 0);
    KvGameMessage* original = Make(209, kLocal | kRemote);
    original->AddLong(12);
    mMgr->Post(original, 0);
    ASSERT_EQ(mNetwork.Sent().size(), 1u);
    // Copied out because the network's records are cleared before the packet is delivered.
    const std::vector<uint8_t> packet = mNetwork.Sent()[0].packet;
    original->RemoveRef();

    mCalls.clear();
    mNetwork.Clear();
    // Plays back the bytes this machine packed as if slot 5 had sent them. The mask still names a
    // remote slot, so without the from-network mark the message would go out again.
    ASSERT_TRUE(mNetwork.DeliverFromPeer(packet, 5));
    EXPECT_EQ(mCalls.size(), 1u);
    EXPECT_EQ(receiver->mSeenSender, 5) << "the peer's slot, not the local slot 3";
    EXPECT_TRUE(receiver->mSeenFromNetwork);
    EXPECT_TRUE(mNetwork.Sent().empty()) << "a message from the network is never sent out again";
}

TEST_F(GameMessageMgrTest, TheGameManagerHearsEveryGameIdAndHandlesItsOwnMessages) {
    EXPECT_EQ(mMgr->GetMaxId(), 515);
    EXPECT_STREQ(mMgr->GetClassName(), "Messaging");
    EXPECT_EQ(mMgr->GetClassId(), 28);
    // The highest id is itself valid, so the table needs an entry for 515 too.
    AddReceiver("h", 515, 0);
    mMgr->PostAndRelease(Make(515, kLocal));
    EXPECT_EQ(mCalls.size(), 1u);
    // The manager is a handler target in its own table, for messages meant for itself such as the
    // deferral switch.
    EXPECT_TRUE(mMgr->IsRegistered(mMgr));
    EXPECT_NE(mFactory.Create(kClassId_KvGameMessage), nullptr) << "messages are made by class id 27";
}

TEST(RecordingMessageMgrTest, RecordsWhatCodePostsWithParametersAndRecipients) {
    KvGameMessageMgr* before = gKvGameMessageMgr;
    {
        // Takes over the global manager pointer while it lives and puts the earlier value back
        // when destroyed, which is why the inner block ends before the last check.
        TsRecordingMessageMgr recorder;
        EXPECT_EQ(gKvGameMessageMgr, &recorder);
        KvGameMessage* message = KvGameMessage::Create(181);
        message->AddBool(false);
        message->AddLong(-4);
        message->SetRecipient(7);
        // Gives away the test's only reference, yet the parameters are read further down, so the
        // record has to keep them available itself.
        gKvGameMessageMgr->PostAndRelease(message);
        KvGameMessage* queued = KvGameMessage::Create(39);
        gKvGameMessageMgr->Queue(queued);
        queued->RemoveRef();

        ASSERT_EQ(recorder.Messages().size(), 2u);
        const TsRecordedMessage* posted = recorder.Find(181);
        ASSERT_NE(posted, nullptr);
        // PostAndRelease is expected to show up as a plain Post, not under a name of its own.
        EXPECT_EQ(posted->operation, "Post");
        EXPECT_EQ(posted->recipients, KvSlotBit(7));
        ASSERT_EQ(posted->ParamCount(), 2);
        EXPECT_EQ(posted->ParamClassId(0), kClassId_KvBool);
        EXPECT_EQ(posted->Param(1)->GetLong(), -4);
        EXPECT_EQ(recorder.Count(39), 1u);
        EXPECT_EQ(recorder.Find(39)->operation, "Queue");
        EXPECT_EQ(recorder.GetQueuedCount(), 0) << "recording only: nothing waits to be dispatched";
    }
    EXPECT_EQ(gKvGameMessageMgr, before);
}

} // namespace
