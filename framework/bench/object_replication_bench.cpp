#include <benchmark/benchmark.h>
#include <memory>

#include "framework/managers/game_state_view.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_mgr.h"
#include "framework/messages/network_hand_off.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/game_object.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/objects/game_object_state.h"
#include "framework/objects/object_factory.h"

namespace {

constexpr uint16_t kBenchObjectClass = 230;
constexpr uint16_t kBenchStateClass = 231;

// A soldier's worth of replicated values: position, heading and health.
class BenchReplState final : public KvGameObjectState {
public:
    static KvObject* Make() { return new BenchReplState(); }
    uint16_t GetClassId() const override { return kBenchStateClass; }
    bool UpdateFrom(const KvGameObjectState& other) override {
        // The cast is unchecked: other must be a BenchReplState.
        const auto& from = static_cast<const BenchReplState&>(other);
        // Compared before the copies below, which would make all the fields equal.
        mChanged = from.mX != mX || from.mY != mY || from.mZ != mZ || from.mHeading != mHeading ||
                   from.mHealth != mHealth;
        mX = from.mX;
        mY = from.mY;
        mZ = from.mZ;
        mHeading = from.mHeading;
        mHealth = from.mHealth;
        return mChanged;
    }
    void AppendTo(KvGameMessage* message) const override {
        // The order of these calls fixes the parameter order in the message: vector, heading,
        // health.
        message->AddFloat3(mX, mY, mZ);
        message->AddFloat(mHeading);
        message->AddLong(mHealth);
    }
    float mX = 0.0f, mY = 0.0f, mZ = 0.0f, mHeading = 0.0f;
    int32_t mHealth = 100;
    bool mChanged = false;
};

class BenchReplObject final : public KvGameObject {
public:
    static KvObject* Make() { return new BenchReplObject(); }
    uint16_t GetClassId() const override { return kBenchObjectClass; }
    KvGameObjectState* GetState() override { return &mState; }
    BenchReplState mState;
};

// The server of an eight-player game.
class BenchReplGroups final : public IKvRecipientGroups {
public:
    int8_t GetLocalPlayerSlot() const override { return 0; }
    int8_t GetGroupOwner(uint8_t) const override { return 0; }
    // Mode 2 yields bit 0 alone, the slot GetLocalPlayerSlot returns; other modes yield 0xFF, the
    // eight slots 0 to 7.
    uint64_t GetGroupMask(uint8_t, uint8_t mode) const override { return mode == 2 ? 1u : 0xFFu; }
    bool OwnsGroup(uint8_t) const override { return true; }
};

class BenchReplStateView final : public IKvGameStateView {
public:
    uint32_t GetGameState() const override { return 0x06000000u; }
    bool IsInMission() const override { return true; }
    bool HasCommandLineFlag(uint32_t) const override { return false; }
    int32_t GetModeValue() const override { return 0; }
    int32_t GetControlledObjectId() const override { return -1; }
    bool IsHoldInput() const override { return false; }
    KvString GetLocalPlayerName() const override { return KvString(); }
};

// Counts what would leave for the network.
class BenchReplNetwork final : public IKvNetworkHandOff {
public:
    void SendGameMessage(KvGameMessage*, uint8_t) override { ++mSent; }
    int64_t mSent = 0;
};

// 2,000 replicated objects, 200 of them changing each frame: one frame's state updates.
void BM_ReplicationFrame2000Objects200Changing(benchmark::State& state) {
    constexpr int32_t kObjects = 2000;
    constexpr int32_t kChangingPerFrame = 200;
    KvObjectFactory factory;
    factory.Initialize();
    factory.Register(kBenchObjectClass, &BenchReplObject::Make);
    factory.Register(kBenchStateClass, &BenchReplState::Make);
    // The globals borrow objects on this stack frame, so they are set back to null before it ends.
    gKvObjectFactory = &factory;
    BenchReplGroups groups;
    gKvRecipientGroups = &groups;
    BenchReplStateView stateView;
    gKvGameStateView = &stateView;
    BenchReplNetwork network;
    gKvNetworkHandOff = &network;
    auto messages = std::make_unique<OruMessageMgr>();
    gOruMessageMgr = messages.get();
    gKvGameMessageMgr = messages.get();
    gOruMessageMgr->Initialize();
    {
        // Lives in a block of its own so that it is destroyed while the message manager and the
        // globals are still in place.
        KvGameObjectMgr mgr;
        mgr.Initialize();
        for (int32_t id = 0; id < kObjects; ++id) {
            // The last argument runs from 1 to 7 and starts over (id 0 gives 1, id 6 gives 7, id 7
            // gives 1), so it is never 0, the local slot.
            mgr.CreateObjectRecord(kBenchObjectClass, id, static_cast<int8_t>(1 + id % 7));
        }
        mgr.UpdateReplicationTargets(true);
        mgr.Update(); // every snapshot takes its first values
        // Drops what the first update sent, so the counter covers the timed passes alone.
        network.mSent = 0;
        int32_t next = 0;
        float step = 0.0f;
        for (auto _ : state) {
            // A new value each pass, so the objects written differ from what they held before.
            step += 1.0f;
            for (int32_t i = 0; i < kChangingPerFrame; ++i) {
                auto* object = static_cast<BenchReplObject*>(mgr.GetObject(next));
                object->mState.mX = step;
                // Moves on through the objects: pass 1 changes 0 to 199, pass 10 changes 1,800 to
                // 1,999, and pass 11 starts at 0 again.
                next = (next + 1) % kObjects;
            }
            mgr.Update();
        }
        // Comes to 200 when each changed object sends one message.
        state.counters["updates_per_frame"] =
            benchmark::Counter(static_cast<double>(network.mSent) / static_cast<double>(state.iterations()));
    }
    messages.reset();
    gKvNetworkHandOff = nullptr;
    gKvGameStateView = nullptr;
    gKvRecipientGroups = nullptr;
    gKvObjectFactory = nullptr;
}
BENCHMARK(BM_ReplicationFrame2000Objects200Changing);

} // namespace
