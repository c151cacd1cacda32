// What the map's watchers cost each frame: 10 spotlights scanning their beams and 20 perched birds
// looking for intruders on a 200 x 200 field crowded with 300 soldiers and 20 vehicles. Every
// spotlight's scan is due in every timed frame (the clock moves on by the scan interval), and a
// third of the soldiers stand in some beam, so the scans cast their rays; no soldier comes
// within a bird's alarm radius, so every bird walks its voxels to the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "foundation/memory/typed_values.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "objects/scenery/sim_bird.h"
#include "objects/scenery/sim_spotlight.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/world/map_records.h"
#include "testsupport/world/sim_scene_builder.h"
#include "world/render/world_interface.h"

namespace {

constexpr int32_t kBenchLamps = 10;
constexpr int32_t kBenchBirds = 20;
constexpr int32_t kBenchSoldiers = 300;
constexpr int32_t kBenchVehicles = 20;
constexpr float kBenchField = 200.0f;

// A map node that stands where it is put.
class BenchMapNode final : public IKvNode {
public:
    BenchMapNode(const char* name, const char* text, const KvVector3& at)
        : mName(name), mText(text), mAt(at) {}
    KvVector3 GetLocalPosition() const override { return mAt; }
    KvQuaternion GetLocalOrientation() const override { return {}; }
    float GetLocalScale() const override { return 1.0f; }
    void UpdateWorldTransform() override {}
    KvString GetName() const override { return KvString(mName); }
    KvString GetPropertyText() const override { return KvString(mText); }
    void SetLocalTransform(const KvVector3& position, const KvQuaternion&, float) override { mAt = position; }
    bool GetBoundingBox(KvBoundingBox& box) const override {
        box = KvBoundingBox(KvVector3(-0.2f, -0.2f, 0.0f), KvVector3(0.2f, 0.2f, 0.4f));
        return true;
    }

private:
    const char* mName;
    const char* mText;
    KvVector3 mAt;
};

class BenchFieldObject final : public IKvWorldObject {
public:
    int32_t GetKind() const override { return 1; }
    void BringUpToDate() override {}
    KvVector3 GetWorldPosition() const override { return {}; }
    KvQuaternion GetWorldOrientation() const override { return {}; }
    float GetWorldScale() const override { return 1.0f; }
    void SetRenderRoom(KvRenderRoom*) override {}
    KvString GetName() const override { return KvString("field"); }
};

// A soldier or a vehicle standing in the field's voxels.
class BenchStander final : public OruSimController {
public:
    explicit BenchStander(bool vehicle) : mVehicle(vehicle) {}
    bool IsHuman() const override { return !mVehicle; }
    bool IsVehicle() const override { return mVehicle; }
    void StandAt(KvSimRoom* room, const KvVector3& at) {
        mCollision2DKind = mCollision3DKind = kCollisionCylinder;
        mCylinder2DRadius = mCylinder3DRadius = mVehicle ? 1.5f : 0.3f;
        mCylinder2DHeight = mCylinder3DHeight = 1.8f;
        mWorldPosition = at;
        mTransformDirty = mNodeDirty = 0;
        SetRoom(room);
        RelinkToVoxels();
    }
    ~BenchStander() override {
        UnlinkFromVoxels();
        SetRoom(nullptr);
    }

private:
    bool mVehicle;
};

class MapObjectsBenchWorld {
public:
    MapObjectsBenchWorld() : mScene(TsFlatRoomScene("field", 0, 0, kBenchField, kBenchField, {}), true) {
        gKvClock = &mClock;
        mClock.Reset();
        KvSimRoom* field = &mScene.Room(0);
        // The lamps stand along the south edge, each beam 20 long up the field.
        for (int32_t i = 0; i < kBenchLamps; ++i) {
            const float x = 10.0f + 19.0f * static_cast<float>(i);
            mNodes.push_back(std::make_unique<BenchMapNode>(
                "lamp<spotlight>", "collision3d=box\r\nbasedirection=(60)(-30)(20)\r\n",
                KvVector3(x, 5.0f, 1.0f)));
            mLamps.push_back(Make<SimSpotlight>(*mNodes.back(), 1000 + i));
        }
        // The birds perch in a row across the north of the field, well clear of everybody.
        for (int32_t i = 0; i < kBenchBirds; ++i) {
            const float x = 5.0f + 9.5f * static_cast<float>(i);
            mNodes.push_back(std::make_unique<BenchMapNode>("crow<bird>", "collision3d=box\r\n",
                                                            KvVector3(x, 190.0f, 0.0f)));
            mBirds.push_back(Make<SimBird>(*mNodes.back(), 2000 + i));
        }
        // Soldiers over the field, every third one in a lamp's beam, which runs along +x.
        for (int32_t i = 0; i < kBenchSoldiers; ++i) {
            const bool lit = i % 3 == 0;
            const float x = lit ? 12.0f + 19.0f * static_cast<float>((i / 3) % kBenchLamps) +
                                      1.5f * static_cast<float>((i / 30) % 10)
                                : 2.0f + static_cast<float>((i * 7) % 196);
            const float y =
                lit ? 5.0f + 0.1f * static_cast<float>(i % 5) : 40.0f + static_cast<float>((i * 13) % 140);
            mStanders.push_back(std::make_unique<BenchStander>(false));
            mStanders.back()->SetId(3000 + i);
            mStanders.back()->mCompanyIndex = -1;
            mStanders.back()->StandAt(field, KvVector3(x, y, 0.0f));
        }
        for (int32_t i = 0; i < kBenchVehicles; ++i) {
            mStanders.push_back(std::make_unique<BenchStander>(true));
            mStanders.back()->SetId(4000 + i);
            mStanders.back()->StandAt(field, KvVector3(10.0f + 9.0f * static_cast<float>(i), 150.0f, 0.0f));
        }
        for (SimSpotlight* lamp : mLamps) {
            lamp->Update();
        }
    }
    ~MapObjectsBenchWorld() {
        mLamps.clear();
        mBirds.clear();
        mObjects.clear();
        mStanders.clear();
        gKvClock = nullptr;
    }
    MapObjectsBenchWorld(const MapObjectsBenchWorld&) = delete;
    MapObjectsBenchWorld& operator=(const MapObjectsBenchWorld&) = delete;

    template <class T> T* Make(IKvNode& node, int32_t id) {
        auto object = std::make_unique<T>();
        object->SetId(id);
        object->SetOwner(0);
        KvGameMessage* init = KvGameMessage::Create(kMsgID_InitTaggedObject);
        init->AddParam(KvVoidPtr::CreateWith(&mFieldObject));
        init->AddParam(KvVoidPtr::CreateWith(&node));
        init->AddParam(KvVoidPtr::CreateWith(nullptr));
        init->AddBool(true);
        object->Initialize(init);
        init->RemoveRef();
        T* made = object.get();
        mObjects.push_back(std::move(object));
        return made;
    }

    // One frame: every lamp's scan is due, and every bird looks round.
    void Frame() {
        mTime.AdvanceMs(250);
        mClock.Update();
        for (SimSpotlight* lamp : mLamps) {
            lamp->ScanForTarget();
        }
        for (SimBird* bird : mBirds) {
            bird->CheckForIntruders();
        }
    }

    // Every lamp ready, with soldiers in its beam, and every bird perched.
    bool Ready() const {
        for (SimSpotlight* lamp : mLamps) {
            int32_t lit = 0;
            for (const auto& stander : mStanders) {
                lit += lamp->IsHumanInBeam(stander.get(), lamp->mBeamRadius) ? 1 : 0;
            }
            if (!lamp->mRoom || lit == 0) {
                return false;
            }
        }
        for (SimBird* bird : mBirds) {
            if (!bird->mRoom) {
                return false;
            }
        }
        return true;
    }

    TsFakeTimeSource mTime{1000000000ull};
    KvClock mClock;
    TsBuiltScene mScene;
    BenchFieldObject mFieldObject;
    std::vector<std::unique_ptr<BenchMapNode>> mNodes;
    std::vector<std::unique_ptr<SimDynamic>> mObjects;
    std::vector<SimSpotlight*> mLamps;
    std::vector<SimBird*> mBirds;
    std::vector<std::unique_ptr<BenchStander>> mStanders;
};

void BM_SpotlightsAndBirdsWatchTheField(benchmark::State& state) {
    MapObjectsBenchWorld world;
    if (!world.Ready()) {
        state.SkipWithError("a lamp lights nobody, or a lamp or a bird found no room");
        return;
    }
    for (auto _ : state) {
        world.Frame();
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpotlightsAndBirdsWatchTheField)->Unit(benchmark::kMicrosecond);

} // namespace
