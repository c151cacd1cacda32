/*
 * The tests build small trees of managers and leaves that write each call they get into one shared
 * journal, then compare the journal with the expected order. Handler registration runs against a
 * real message manager, which the fixture installs in the global pointer, and messages are
 * dispatched directly to the handlers. One test outside the fixture covers the case with no
 * message manager.
 */
#include "framework/managers/manager.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"

namespace {

using Journal = std::vector<std::string>;

// Writes every life-cycle call it gets into the shared journal.
class JournalLeaf final : public KvRunnable {
public:
    JournalLeaf(std::string name, Journal* journal) : mName(std::move(name)), mJournal(journal) {}
    void Update() override { Note("Update"); }
    void Start() override {
        Note("Start");
        // The base call follows the note, so the leaf's real state changes as well and can be
        // queried afterwards.
        KvRunnable::Start();
    }
    void Stop() override {
        Note("Stop");
        KvRunnable::Stop();
    }
    void Pause() override {
        Note("Pause");
        KvRunnable::Pause();
    }
    void Resume() override {
        Note("Resume");
        KvRunnable::Resume();
    }
    void SetFlag1() override {
        Note("SetFlag1");
        KvRunnable::SetFlag1();
    }
    void ClearFlag1() override {
        Note("ClearFlag1");
        KvRunnable::ClearFlag1();
    }
    // The flag is written into the entry, so Reset0 and Reset1 show that the value reached the
    // child unchanged.
    void Reset(uint8_t flag) override { Note("Reset" + std::to_string(flag)); }
    void Terminate() override {
        Note("Terminate");
        KvRunnable::Terminate();
    }

private:
    void Note(const std::string& op) { mJournal->push_back(mName + "." + op); }
    std::string mName;
    Journal* mJournal;
};

// Notes each life-cycle call before passing it to KvManager, so a parent's entry comes ahead of
// its children's. Update is not overridden and leaves no entry for the manager itself. One
// initialisation step can be made to fail by name.
class JournalManager final : public KvManager {
public:
    JournalManager(std::string name, Journal* journal) : mName(std::move(name)), mJournal(journal) {}

    uint16_t GetClassId() const override { return 200; }
    void Start() override {
        Note("Start");
        KvManager::Start();
    }
    void Stop() override {
        Note("Stop");
        KvManager::Stop();
    }
    void Pause() override {
        Note("Pause");
        KvManager::Pause();
    }
    void Resume() override {
        Note("Resume");
        KvManager::Resume();
    }
    void SetFlag1() override {
        Note("SetFlag1");
        KvManager::SetFlag1();
    }
    void ClearFlag1() override {
        Note("ClearFlag1");
        KvManager::ClearFlag1();
    }
    void Reset(uint8_t flag) override {
        Note("Reset" + std::to_string(flag));
        KvManager::Reset(flag);
    }
    void Terminate() override {
        Note("Terminate");
        KvManager::Terminate();
    }

    int32_t AddChildren() override { return Step("AddChildren"); }
    int32_t RegisterBaseCreators() override { return Step("RegisterBaseCreators"); }
    int32_t RegisterCreators() override { return Step("RegisterCreators"); }
    int32_t RegisterBaseHandlers() override {
        const int32_t code = Step("RegisterBaseHandlers");
        // A failure set by the test returns before the base method runs, so none of the three base
        // handlers is registered then.
        return code ? code : KvManager::RegisterBaseHandlers();
    }
    int32_t RegisterHandlers() override { return Step("RegisterHandlers"); }
    void OnGameStateChanging(KvGameMessage* message) override {
        // The id in the entry shows that the dispatched message itself arrives at the handler.
        Note("OnGameStateChanging" + std::to_string(message->GetId()));
    }
    void OnGameStateChanged(KvGameMessage*) override { Note("OnGameStateChanged"); }
    void OnMessage125(KvGameMessage*) override { Note("OnMessage125"); }

    std::string mFailingStep;
    int32_t mFailingCode = 0;

private:
    int32_t Step(const std::string& step) {
        Note(step);
        // The step is noted even when it fails, so the journal counts the failing step as run.
        return step == mFailingStep ? mFailingCode : 0;
    }
    void Note(const std::string& op) { mJournal->push_back(mName + "." + op); }
    std::string mName;
    Journal* mJournal;
};

class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be in place before a test initialises its managers, since registering a handler
        // fails while the pointer is null.
        gKvGameMessageMgr = &mMessages;
        ASSERT_EQ(mMessages.Initialize(), 0);
    }
    // Managers local to a test body are gone by now, so they could still unregister from the live
    // message manager.
    void TearDown() override { gKvGameMessageMgr = nullptr; }

    // Posts nothing through the network: hands the message straight to the handlers.
    void Deliver(uint16_t id) {
        KvGameMessage* message = KvGameMessage::Create(id);
        mMessages.Dispatch(message);
        message->RemoveRef();
    }

    KvGameMessageMgr mMessages;
    Journal mJournal;
};

TEST_F(ManagerTest, InitializeRunsTheStepsInOrderAndRegistersTheBaseMessages) {
    JournalManager manager("m", &mJournal);
    EXPECT_EQ(manager.Initialize(), 0);
    EXPECT_TRUE(manager.IsInitialized());
    EXPECT_EQ(mJournal, (Journal{"m.AddChildren", "m.RegisterBaseCreators", "m.RegisterCreators",
                                 "m.RegisterBaseHandlers", "m.RegisterHandlers"}));

    // Drops the entries of the initialisation steps, so that only the deliveries are compared.
    mJournal.clear();
    Deliver(38);
    Deliver(39);
    Deliver(125);
    EXPECT_EQ(mJournal, (Journal{"m.OnGameStateChanging38", "m.OnGameStateChanged", "m.OnMessage125"}));
}

TEST_F(ManagerTest, TheFirstFailingStepEndsInitialisation) {
    struct FailCase {
        std::string step;
        // Includes the failing step: a failure in RegisterCreators, the third step, leaves three
        // entries.
        size_t stepsRun;
    };
    const std::vector<FailCase> cases = {
        {"AddChildren", 1},          {"RegisterBaseCreators", 2}, {"RegisterCreators", 3},
        {"RegisterBaseHandlers", 4}, {"RegisterHandlers", 5},
    };
    for (const FailCase& c : cases) {
        mJournal.clear();
        // A fresh manager for each case; its destructor removes whatever the case registered
        // before the next one starts.
        JournalManager manager("m", &mJournal);
        manager.mFailingStep = c.step;
        manager.mFailingCode = 5;
        EXPECT_EQ(manager.Initialize(), 5) << c.step;
        EXPECT_FALSE(manager.IsInitialized()) << c.step;
        EXPECT_EQ(mJournal.size(), c.stepsRun) << c.step;
        // The first three steps come before handler registration, so nothing can have been
        // registered when one of them fails.
        if (c.stepsRun < 4) {
            EXPECT_FALSE(mMessages.IsRegistered(&manager)) << c.step;
        }
    }
}

TEST_F(ManagerTest, LifeCycleOperationsReachEveryChildDepthFirst) {
    JournalManager root("root", &mJournal);
    JournalManager middle("mid", &mJournal);
    JournalLeaf deep("deep", &mJournal);
    JournalLeaf last("last", &mJournal);
    // The tree is root with the children mid and last, and deep below mid. Because deep is reached
    // before last, the expected order tells a depth-first walk from one that goes level by level.
    root.AddChild(&middle);
    middle.AddChild(&deep);
    root.AddChild(&last);

    struct OpCase {
        std::string op;
        void (*run)(KvManager&);
    };
    // Terminate has to be the final case, because a terminated manager no longer passes a further
    // Terminate to its children.
    const std::vector<OpCase> cases = {
        {"Start", [](KvManager& m) { m.Start(); }},
        {"Pause", [](KvManager& m) { m.Pause(); }},
        {"Resume", [](KvManager& m) { m.Resume(); }},
        {"SetFlag1", [](KvManager& m) { m.SetFlag1(); }},
        {"ClearFlag1", [](KvManager& m) { m.ClearFlag1(); }},
        {"Stop", [](KvManager& m) { m.Stop(); }},
        {"Reset0", [](KvManager& m) { m.Reset(0); }},
        {"Reset1", [](KvManager& m) { m.Reset(1); }},
        {"Terminate", [](KvManager& m) { m.Terminate(); }},
    };
    for (const OpCase& c : cases) {
        mJournal.clear();
        c.run(root);
        EXPECT_EQ(mJournal, (Journal{"root." + c.op, "mid." + c.op, "deep." + c.op, "last." + c.op})) << c.op;
    }
    EXPECT_TRUE(deep.IsTerminated());

    // Terminated already: the children are not reached again.
    mJournal.clear();
    root.Terminate();
    // The one entry comes from the override's own note; KvManager::Terminate then returns early.
    EXPECT_EQ(mJournal, (Journal{"root.Terminate"}));
}

TEST_F(ManagerTest, UpdateWalksTheChildrenOnlyAndQueriesLookAtTheManagerAlone) {
    JournalManager root("root", &mJournal);
    JournalLeaf a("a", &mJournal);
    JournalLeaf b("b", &mJournal);
    root.AddChild(&a);
    root.AddChild(&b);
    root.Update();
    EXPECT_EQ(mJournal, (Journal{"a.Update", "b.Update"}));

    a.Start();
    // State is not gathered from the children: a running or paused child leaves the root's own
    // answers unchanged.
    EXPECT_FALSE(root.IsRunning());
    a.Pause();
    EXPECT_FALSE(root.IsPaused());
}

TEST_F(ManagerTest, A33rdChildIsDropped) {
    JournalManager root("root", &mJournal);
    // The leaves live on the heap, so the pointers held by root stay valid when the vector grows.
    // They are destroyed before root, whose destructor does not touch its children.
    std::vector<std::unique_ptr<JournalLeaf>> leaves;
    for (int i = 0; i < 33; ++i) {
        leaves.push_back(std::make_unique<JournalLeaf>("c" + std::to_string(i), &mJournal));
        root.AddChild(leaves.back().get());
    }
    EXPECT_EQ(root.GetChildCount(), 32);
    root.Update();
    EXPECT_EQ(mJournal.size(), 32u);
    // Names count from 0, so the 32 children kept are c0 to c31 and c32 is the one dropped.
    EXPECT_EQ(mJournal.back(), "c31.Update");
}

TEST_F(ManagerTest, ADeletedManagerTakesItsHandlersWithIt) {
    auto manager = std::make_unique<JournalManager>("m", &mJournal);
    ASSERT_EQ(manager->Initialize(), 0);
    // Taken while the manager exists; afterwards it serves only as a key for the lookup.
    const void* identity = KvHandlerIdentity(manager.get());
    EXPECT_TRUE(mMessages.IsRegistered(identity));
    manager.reset();
    EXPECT_FALSE(mMessages.IsRegistered(identity));
    mJournal.clear();
    // With the handlers gone, the dispatch must neither reach the deleted manager nor add an
    // entry.
    Deliver(38);
    EXPECT_TRUE(mJournal.empty());
}

TEST(ManagerWithoutMessagesTest, HandlersCannotBeRegisteredWithoutAMessageManager) {
    Journal journal;
    JournalManager manager("m", &journal);
    // The steps before registration succeed, and the first base handler then finds the global
    // pointer null. This relies on the fixture of the other tests clearing that pointer when it is
    // done.
    EXPECT_EQ(manager.Initialize(), KvManager::kErrNoMessageMgr);
    EXPECT_FALSE(manager.IsInitialized());
}

} // namespace
