// What a closing door spends each frame on finding out whether a soldier stands in its swing:
// fifty soldiers crowd the room around it, none of them in the way, so every one that shares a
// voxel with the door is swept against it.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "foundation/memory/typed_values.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "objects/scenery/sim_door.h"
#include "testsupport/world/sim_scene_builder.h"
#include "world/render/world_interface.h"

namespace {

constexpr int32_t kBenchHumans = 50;

// Supplies the door's placing, properties and box in place of a loaded model. The box is a leaf
// 0.1 thick, 1 wide and 2.2 high, and the property text asks for box collision in both 2D and 3D.
class BenchDoorNode final : public IKvNode {
public:
    KvVector3 GetLocalPosition() const override { return {5.0f, 5.0f, 0.0f}; }
    KvQuaternion GetLocalOrientation() const override { return {}; }
    float GetLocalScale() const override { return 1.0f; }
    void UpdateWorldTransform() override {}
    KvString GetName() const override { return KvString("front<door>"); }
    KvString GetPropertyText() const override { return KvString("collision2d=box\r\ncollision3d=box\r\n"); }
    bool GetBoundingBox(KvBoundingBox& box) const override {
        box = KvBoundingBox(KvVector3(-0.05f, -0.5f, 0.0f), KvVector3(0.05f, 0.5f, 2.2f));
        return true;
    }
};

class BenchRoomObject final : public IKvWorldObject {
public:
    int32_t GetKind() const override { return 1; }
    void BringUpToDate() override {}
    KvVector3 GetWorldPosition() const override { return {}; }
    KvQuaternion GetWorldOrientation() const override { return {}; }
    float GetWorldScale() const override { return 1.0f; }
    void SetRenderRoom(KvRenderRoom*) override {}
    KvString GetName() const override { return KvString("box"); }
};

class BenchHuman final : public OruSimController {
public:
    bool IsHuman() const override { return true; }
    // Sets the collision shape and position by hand and clears the dirty flags to mark them as
    // current. Linking comes last, because the voxels are chosen from the room and position set
    // before it.
    void StandAt(KvSimRoom* room, const KvVector3& at) {
        mCollision2DKind = mCollision3DKind = kCollisionCylinder;
        mCylinder2DRadius = mCylinder3DRadius = 0.3f;
        mCylinder2DHeight = mCylinder3DHeight = 1.8f;
        mWorldPosition = at;
        mTransformDirty = mNodeDirty = 0;
        SetRoom(room);
        RelinkToVoxels();
    }
    // Takes the soldier out of the voxels while it still has its room, then out of the room, so
    // that neither keeps a pointer to a destroyed object.
    ~BenchHuman() override {
        UnlinkFromVoxels();
        SetRoom(nullptr);
    }
};

void BM_ClosingDoorSweepsFiftySoldiers(benchmark::State& state) {
    TsBuiltScene scene(TsBoxRoomScene(), true);
    BenchDoorNode node;
    BenchRoomObject roomObject;
    SimDoor door;
    door.SetId(7);
    KvGameMessage* init = KvGameMessage::Create(kMsgID_InitTaggedObject);
    init->AddParam(KvVoidPtr::CreateWith(&roomObject));
    init->AddParam(KvVoidPtr::CreateWith(&node));
    init->AddParam(KvVoidPtr::CreateWith(nullptr));
    init->AddBool(true);
    door.Initialize(init);
    init->RemoveRef();

    // Two rings on either side of the door, clear of its leaf.
    std::vector<std::unique_ptr<BenchHuman>> humans;
    for (int32_t i = 0; i < kBenchHumans; ++i) {
        // Even numbers stand on one side, odd ones on the other, spread from -2.0 to 1.84 along
        // the door. Soldier 13 gets side -1, along -2 + 4 * 6 / 25 = -1.04 and offset 0.8, so it
        // stands at (4.2, 3.96). The nearest offset, 0.5, less the radius 0.3, leaves 0.2 to the
        // door's centre plane.
        const float side = i % 2 == 0 ? 1.0f : -1.0f;
        const float along = -2.0f + 4.0f * static_cast<float>(i / 2) / static_cast<float>(kBenchHumans / 2);
        auto human = std::make_unique<BenchHuman>();
        human->StandAt(door.mRoom, KvVector3(5.0f + side * (0.5f + 0.1f * static_cast<float>(i % 5)),
                                             5.0f + along, 0.0f));
        humans.push_back(std::move(human));
    }
    // Keeps the calls from being optimised away and also checks the setup: a single blocked result
    // makes the run an error instead of a figure.
    int64_t blocked = 0;
    for (auto _ : state) {
        blocked += door.IsBlocked() ? 1 : 0;
    }
    benchmark::DoNotOptimize(blocked);
    if (blocked != 0) {
        state.SkipWithError("a soldier stood in the swing");
    }
    state.SetItemsProcessed(state.iterations());
    // Soldiers and door leave the voxels and the room while the scene still exists; it was
    // declared first and so is destroyed last.
    humans.clear();
    door.UnlinkFromVoxels();
    door.SetRoom(nullptr);
}
BENCHMARK(BM_ClosingDoorSweepsFiftySoldiers);

} // namespace
