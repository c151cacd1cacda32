// What a firefight's shot messages cost the sound manager, against the least a listener could do
// with them: read each shot's line from its message and find where it crosses the plane through
// the listener. 200 shots (407, 408 and 409 mixed) pass the player's soldier at a distance, as
// nearly all do; the manager's handlers stay within twice the yardstick.
#include <benchmark/benchmark.h>

#include <vector>

#include "framework/managers/game_state_view.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/game_object_mgr.h"
#include "simulation/oru_sim_controller.h"
#include "sound/device/sound_mgr_pc.h"
#include "sound/impact_sounds.h"
#include "sound/sound_mgr.h"
#include "testsupport/framework/recording_object_mgr.h"

namespace {

// Each timed pass handles this many messages, and the same number scales SetItemsProcessed, so the
// reported rates are per shot.
constexpr int kBenchShots = 200;
constexpr int32_t kBenchListener = 1;
constexpr int32_t kBenchShooter = 2;

// A soldier that stands still: its position is whatever the constructor was given, so each pass
// over the messages sees the same geometry.
class BenchSoldier final : public OruSimController {
public:
    explicit BenchSoldier(const KvVector3& at) : OruSimController(KvString("soldier")), mAt(at) {}
    uint16_t GetClassId() const override { return 57; }
    KvVector3 GetPosition() override { return mAt; }
    KvVector3 mAt;
};

// Puts itself in gKvGameStateView for as long as it lives and hands the previous view back when it
// goes. It names kBenchListener as the controlled object, which makes that soldier the player's.
// Copying is deleted because a copy's destructor would write the global a second time.
class BenchPlayerState final : public IKvGameStateView {
public:
    BenchPlayerState() : mPrevious(gKvGameStateView) { gKvGameStateView = this; }
    ~BenchPlayerState() { gKvGameStateView = mPrevious; }
    BenchPlayerState(const BenchPlayerState&) = delete;
    BenchPlayerState& operator=(const BenchPlayerState&) = delete;
    uint32_t GetGameState() const override { return 0x06000000u; }
    bool IsInMission() const override { return true; }
    bool HasCommandLineFlag(uint32_t) const override { return false; }
    int32_t GetModeValue() const override { return 1; }
    int32_t GetControlledObjectId() const override { return kBenchListener; }
    bool IsHoldInput() const override { return false; }
    KvString GetLocalPlayerName() const override { return KvString(""); }

private:
    IKvGameStateView* mPrevious;
};

// Builds the scene both benchmarks share. Members are constructed in the order they are declared
// and destroyed in reverse, so the game state view is in place before the sound manager exists and
// outlives it.
struct BenchFirefight {
    BenchFirefight() {
        // The loopback device is chosen before CreateDevice, so the run needs no sound card.
        KvSoundMgrPC::Instance().UseLoopbackDevice(22050);
        KvSoundMgrPC::Instance().SetSampleCount(1);
        sound.CreateDevice();
        objects.Add(kBenchListener, &listener);
        objects.Add(kBenchShooter, &shooter);
        for (int i = 0; i < kBenchShots; ++i) {
            const float f = static_cast<float>(i);
            // Of every ten shots one is a controller hit, one a miss and eight are surface hits:
            // 20, 20 and 160 of the 200.
            const uint16_t id = i % 10 == 0   ? kMsgID_ControllerHit
                                : i % 10 == 1 ? kMsgID_ShotMiss
                                              : kMsgID_SurfaceHit;
            KvGameMessage* message = KvGameMessage::Create(id);
            message->AddLong(kBenchShooter);
            message->AddChar(0);
            // Lines along x at heights and sides of 5 to 25 units from the listener.
            const float side = 5.0f + static_cast<float>(i % 20);
            // A surface hit carries its own start and direction as parameters 2 and 3. Shot 2 has
            // side 7, starts at (-60, 7, 1.02) and flies along x, so it passes the listener's x at
            // (0, 7, 1.02).
            if (id == kMsgID_SurfaceHit) {
                message->AddFloat3(-60.0f, side, 1.0f + 0.01f * f);
                message->AddFloat3(1.0f, 0.0f, 0.0f);
                message->AddFloat3(60.0f, side, 1.0f);
                message->AddFloat3(0.0f, 0.0f, 1.0f);
                message->AddUShort(0);
                message->AddUShort(0);
            } else {
                // Here parameter 2 is the direction, and the line starts at the shooter. Shot 11
                // leaves (-60, 30, 1) along (1, 0.11, 0) and is at y = 36.6 when x reaches 0, well
                // away from the listener.
                message->AddFloat3(1.0f, 0.01f * f, 0.0f);
                message->AddLong(9);
            }
            messages.push_back(message);
        }
    }
    // The body runs before any member is destroyed, so the soldiers and the state view still exist
    // while the manager shuts down and gives up its device.
    ~BenchFirefight() {
        for (KvGameMessage* message : messages) {
            message->RemoveRef();
        }
        sound.Shutdown();
        sound.ReleaseDevice(false);
        KvSoundMgrPC::Instance().UseLoopbackDevice(0);
    }

    BenchPlayerState state;
    TsRecordingObjectMgr objects;
    BenchSoldier listener{KvVector3(0.0f, 0.0f, 0.0f)};
    BenchSoldier shooter{KvVector3(-60.0f, 30.0f, 1.0f)};
    std::vector<KvGameMessage*> messages;
    OruSoundMgr sound;
};

// The crossing needs the shot's line: a 407 carries it, a 408 or 409 starts at its shooter.
void BM_ShotYardstickCrossingsAlone(benchmark::State& state) {
    BenchFirefight fight;
    const KvVector3 at = fight.listener.mAt;
    for (auto _ : state) {
        int32_t near = 0;
        for (KvGameMessage* message : fight.messages) {
            const bool surface = message->GetId() == kMsgID_SurfaceHit;
            // The index follows the layout built in BenchFirefight: the direction is parameter 3
            // behind a surface hit's origin, and parameter 2 otherwise.
            const float* d = message->GetParam(surface ? 3 : 2)->GetFloat3();
            KvVector3 origin;
            if (surface) {
                const float* o = message->GetParam(2)->GetFloat3();
                origin = KvVector3(o[0], o[1], o[2]);
            } else {
                // The shooter is looked up again for each message, so the yardstick pays for that
                // too. The result needs no null check because the constructor registered
                // kBenchShooter.
                origin = gKvGameObjectMgr->GetObject(message->GetParam(0)->GetLong())
                             ->AsSimController()
                             ->GetPosition();
            }
            const KvVector3 crossing = OruShotCrossing(origin, KvVector3(d[0], d[1], d[2]), at);
            near += (crossing - at).LengthSquared() <= kOruFlyByReachSquared ? 1 : 0;
        }
        // Using the count keeps the optimizer from dropping the whole loop as dead work.
        benchmark::DoNotOptimize(near);
    }
    state.SetItemsProcessed(state.iterations() * kBenchShots);
}
BENCHMARK(BM_ShotYardstickCrossingsAlone);

void BM_ShotMessagesHandledBySound(benchmark::State& state) {
    BenchFirefight fight;
    if (!fight.sound.IsDeviceActive()) {
        state.SkipWithError("no loopback device");
        return;
    }
    for (auto _ : state) {
        for (KvGameMessage* message : fight.messages) {
            if (message->GetId() == kMsgID_SurfaceHit) {
                fight.sound.HandleShotSurfaceHit(message);
            } else {
                fight.sound.HandleShotPassing(message);
            }
        }
        benchmark::ClobberMemory();
    }
    // Checked after the timed loop, so it adds nothing to the measurement.
    if (!fight.sound.Get2DSounds().empty()) {
        state.SkipWithError("a shot whizzed: the firefight is not the one measured");
    }
    state.SetItemsProcessed(state.iterations() * kBenchShots);
}
BENCHMARK(BM_ShotMessagesHandledBySound);

} // namespace
