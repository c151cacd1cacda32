// What a frame of vehicle turrets costs: 20 vehicles, half with a yaw and a pitch joint and half
// with a third sight joint on top, each joint inverting its parent's world rotation to find its
// goal, all aiming at a target that circles them so every joint keeps turning.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "framework/objects/clock.h"
#include "objects/vehicles/sim_turret.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/world/posable_node.h"
#include "world/render/world_object.h"

namespace {

constexpr int32_t kAimingVehicles = 20;

class BenchTurretNode final : public TsPosableNode {
public:
};

struct BenchVehicle {
    explicit BenchVehicle(int32_t index) {
        const int32_t joints = index % 2 == 0 ? 2 : 3;
        hull.mPosition = KvVector3(static_cast<float>(index) * 12.0f, 0.0f, 0.0f);
        hull.mOrientation = KvQuaternion(KvVector3(0.0f, 0.0f, 1.0f), 0.3f * static_cast<float>(index));
        const KvVector3 axes[] = {{0.0f, 0.0f, 1.0f}, {0.0f, -1.0f, 0.0f}, {0.0f, -1.0f, 0.0f}};
        IKvNode* parent = &hull;
        for (int32_t j = 0; j < joints; ++j) {
            nodes.push_back(std::make_unique<BenchTurretNode>());
            nodes.back()->mParent = parent;
            nodes.back()->mPosition = j == 0 ? KvVector3(0.0f, 0.0f, 2.0f) : KvVector3(0.8f, 0.0f, 0.2f);
            SimTurretJoint joint;
            joint.mAxis = axes[j];
            joint.mRate = 0.5f;
            joint.mMinimum = j == 0 ? -3.14159265f : -0.26f;
            joint.mMaximum = j == 0 ? 3.14159265f : 0.78f;
            joint.mNode = nodes.back().get();
            turret.mJoints.Add(joint);
            parent = nodes.back().get();
        }
        turret.InitializeJoints();
        turret.mActive = 1;
    }
    BenchTurretNode hull;
    std::vector<std::unique_ptr<BenchTurretNode>> nodes;
    SimTurret turret;
};

void BM_TurretAimTwentyVehicles(benchmark::State& state) {
    TsFakeTimeSource time{1000000000ull};
    KvClock clock;
    gKvClock = &clock;
    clock.Reset();
    time.AdvanceMs(33);
    clock.Update();
    std::vector<std::unique_ptr<BenchVehicle>> vehicles;
    for (int32_t i = 0; i < kAimingVehicles; ++i) {
        vehicles.push_back(std::make_unique<BenchVehicle>(i));
    }
    float phase = 0.0f;
    for (auto _ : state) {
        phase += 0.05f;
        const KvVector3 target(120.0f + 150.0f * std::cos(phase), 150.0f * std::sin(phase), 6.0f);
        for (auto& v : vehicles) {
            v->turret.mTargetPoint = target;
            v->turret.Aim(1);
        }
        benchmark::DoNotOptimize(vehicles[0]->turret.mJoints[0].mAngle);
    }
    state.SetItemsProcessed(state.iterations() * kAimingVehicles);
    gKvClock = nullptr;
}
BENCHMARK(BM_TurretAimTwentyVehicles);

} // namespace
