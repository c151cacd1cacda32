// A crowd of soldiers walking with their rifles raised: both passes of each one's motion update,
// a simulation step at a time.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "animation/human/human_motion.h"
#include "data/files/actor_file.h"
#include "framework/objects/clock.h"
#include "testsupport/animation/human_rig.h"
#include "testsupport/platform/fake_time_source.h"

namespace {

// One timed iteration steps the whole squad, so the reported time is for 100 soldiers.
constexpr int kSoldiers = 100;

void BM_HumanMotionStepOfAWalkingSquad(benchmark::State& state) {
    TsFakeTimeSource time{1000000000ull};
    KvClock clock;
    KvClock* previous = gKvClock;
    // Installed before the rig and the soldiers are built, and put back only after the inner block
    // has destroyed them, so they never outlive the clock they run on.
    gKvClock = &clock;
    clock.Reset();
    {
        TsHumanRig rig;
        rig.mModels.mFiles = {"soldier.kvm"};
        for (const char* name : {"002_tum_cyc_a", "087_tum_w2", "1000_upright_fire"}) {
            rig.AddMovingClip(name, 60, KvVector3(0.02f, 0.0f, 0.0f));
        }
        rig.mOwner.mItemKind = IHumanMotionOwner::kHeldFirearm;
        rig.mOwner.mMotionType = 1;
        rig.mOwner.mSlot = 0;
        rig.mOwner.mAiming = true;
        ActorFile actor;
        actor.mModelNames.Add(KvString("soldier.kvm"));
        std::vector<std::unique_ptr<HumanMotion>> squad;
        for (int i = 0; i < kSoldiers; ++i) {
            squad.push_back(rig.MakeHuman());
            squad.back()->Load(actor);
            squad.back()->mInputFlags = HumanMotion::kMoveForward;
        }
        for (auto _ : state) {
            // Time is faked, so every iteration advances the same 16 ms however long the step
            // really took.
            time.AdvanceMs(16);
            clock.Update();
            for (const std::unique_ptr<HumanMotion>& human : squad) {
                human->Update();
                human->Advance();
            }
            // The rig's characters record their plays. Emptying the lists keeps them from growing
            // with the iteration count, and the pause keeps that work out of the result.
            state.PauseTiming();
            for (const std::unique_ptr<HumanMotion>& human : squad) {
                TsHumanRig::RigCharacterOf(*human)->mPlays.clear();
            }
            state.ResumeTiming();
        }
    }
    gKvClock = previous;
}
BENCHMARK(BM_HumanMotionStepOfAWalkingSquad)->Unit(benchmark::kMillisecond);

} // namespace
