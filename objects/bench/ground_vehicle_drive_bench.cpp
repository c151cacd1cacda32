// What a frame of driving ground vehicles costs: 20 wheeled vehicles of three wheels a side on the
// synthetic 300-room map, each driven forward at 3 m/s and turned a quarter every second, so that
// each frame runs the suspension's 60 Hz sub-steps with a floor query per wheel, the walls and
// the vehicles around, and the body's sway. Building the map and the vehicles is left out of the
// timing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/files/vehicle_file.h"
#include "foundation/maths/maths.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "objects/human/sim_human.h"
#include "objects/vehicles/sim_ground_vehicle.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/world/fake_world_interface.h"
#include "testsupport/world/model_node.h"
#include "testsupport/world/synthetic_map.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_map_loader.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr int32_t kDriveBenchRooms = 300;
constexpr int32_t kDriveBenchVehicles = 20;
constexpr uint64_t kDriveFrameMs = 16;
// Counted in frames: 60 frames of 16 ms are 960 ms, the quarter turn every second.
constexpr int32_t kDriveTurnEvery = 60;

// Each model asked for is a new truck: a body and three sprung wheels a side.
class DriveBenchModels final : public OruDefaultDisplayMgr {
public:
    // Puts itself in the global display manager's place and remembers the one before, which the
    // destructor restores. An instance must therefore outlive the vehicles that use its models.
    DriveBenchModels() : mPrevious(gIOruDisplayMgr) { gIOruDisplayMgr = this; }
    ~DriveBenchModels() { gIOruDisplayMgr = mPrevious; }
    DriveBenchModels(const DriveBenchModels&) = delete;
    DriveBenchModels& operator=(const DriveBenchModels&) = delete;

    // The name is ignored and a new model is built for each call, so no two vehicles share wheel
    // nodes. The caller gets a bare pointer; mModels keeps ownership until this object is
    // destroyed.
    IKvNode* LoadPobModel(const KvString&) override {
        auto model = std::make_unique<TsModelNode>();
        model->mBox = KvBoundingBox(KvVector3(-1.5f, -0.8f, 0.0f), KvVector3(1.5f, 0.8f, 1.8f));
        TsModelNode& body = model->Add("<body>", KvVector3(0.0f, 0.0f, 0.5f));
        for (int i = 0; i < 3; ++i) {
            // The wheels stand at x = 1, 0 and -1 on each side, under names such as
            // "<leftwheel1>".
            const float x = 1.0f - static_cast<float>(i);
            for (const auto& [side, y] : {std::pair<const char*, float>{"left", 0.7f}, {"right", -0.7f}}) {
                char name[32];
                std::snprintf(name, sizeof(name), "<%swheel%d>", side, i);
                model->Add(name, KvVector3(x, y, 0.4f));
                std::snprintf(name, sizeof(name), "%swheel%danchor", side, i);
                // The anchor is given twice, in the model's space and in the body's. The body sits
                // 0.5 up, so its 0.4 and the model's 0.9 are the same point, 0.5 above the wheel.
                // Moving the body means changing one of the two.
                model->mHelpers[name] = KvVector3(x, y, 0.9f);
                body.mHelpers[name] = KvVector3(x, y, 0.4f);
            }
        }
        mModels.push_back(std::move(model));
        return mModels.back().get();
    }

private:
    IOruDisplayMgr* mPrevious;
    std::vector<std::unique_ptr<TsModelNode>> mModels;
};

class DriveBenchData final : public OruDefaultDataMgr {
public:
    DriveBenchData() : mPrevious(gIOruDataMgr) {
        gIOruDataMgr = this;
        mTruck.mFileName = KvFileName("bench_truck.vcl");
        mTruck.mType = 1;
        mTruck.mModelName = KvString("bench_truck");
        mTruck.mBodyMass = 3000.0f;
        mTruck.mWheelMass = 50.0f;
        mTruck.mSuspensionStrength = 200.0f;
        mTruck.mAcceleration = 2.0f;
        mTruck.mDeceleration = 3.0f;
        mTruck.mTopSpeed = 10.0f;
    }
    ~DriveBenchData() { gIOruDataMgr = mPrevious; }
    DriveBenchData(const DriveBenchData&) = delete;
    DriveBenchData& operator=(const DriveBenchData&) = delete;

    // Any name yields the one truck, shared by all the vehicles. The method is const but hands out
    // a pointer that can be written through, hence the mutable member.
    VehicleFile* GetVehicleByName(const KvString&) const override { return &mTruck; }

private:
    IOruDataMgr* mPrevious;
    mutable VehicleFile mTruck;
};

class DriveBenchWorld {
public:
    // By the time the body runs, the members have already put the fake time, models and vehicle
    // data in place, which PlaceVehicles relies on. The clock is set up before anything is loaded,
    // and the fake world is told about the map before the loader reads it.
    DriveBenchWorld() : mMap(TsSyntheticRoomsMap(kDriveBenchRooms)), mBytes(TsSynthMapBytes(mMap)) {
        gKvClock = &mClock;
        mClock.Reset();
        mWorld.mLoadResult = true;
        TsDescribeSynthMap(mMap, mWorld);
        mLoaded = mLoader.LoadMapBytes(KvFileName("bench.map"), mBytes.data(), mBytes.size());
        for (KvSimRoom* room : gKvSimScene->mRooms) {
            // PlaceVehicles takes the middle of these bounds as each vehicle's position, so they
            // have to be built before it runs.
            room->BuildBounds();
        }
        // The second stage is skipped if the first one failed, and either failure ends up in
        // Ready().
        mLoaded = mLoaded && mLoader.LoadRoomsAndTransitionLines();
        gKvSimScene->Derive();
        PlaceVehicles();
    }
    ~DriveBenchWorld() {
        // Vehicles go before the drivers they point to, and both before the scene whose rooms they
        // stand in. The clock is withdrawn last.
        mVehicles.clear();
        mDrivers.clear();
        KvSimScene::Destroy();
        gKvClock = nullptr;
    }
    DriveBenchWorld(const DriveBenchWorld&) = delete;
    DriveBenchWorld& operator=(const DriveBenchWorld&) = delete;

    // One vehicle to a room, each with a driver aboard.
    void PlaceVehicles() {
        const int32_t rooms = gKvSimScene->mRooms.GetCount();
        for (int32_t k = 0; k < kDriveBenchVehicles && rooms > 0; ++k) {
            // Steps of seven spread the vehicles over the map. With 300 rooms the last one, k =
            // 19, gets room 133, so the remainder does not wrap and no room is used twice.
            const KvSimRoom* room = gKvSimScene->mRooms[(k * 7) % rooms];
            const KvVector3 centre = (room->mBounds.mMin + room->mBounds.mMax) * 0.5f;
            auto vehicle = std::make_unique<SimGroundVehicle>();
            vehicle->SetId(k + 1);
            // This machine drives them, so that their speed follows the throttle.
            vehicle->SetOwner(0);
            KvGameMessage* init = KvGameMessage::Create(kMsgID_InitVehicle);
            init->AddStr("Bench Truck");
            init->AddStr("bench_truck.vcl");
            init->AddFloat3(centre.x, centre.y, 0.3f);
            init->AddUShort(0);
            init->AddULong(0);
            init->AddULong(static_cast<uint32_t>(k));
            init->AddFloat(static_cast<float>(k) * 0.7f);
            vehicle->Initialize(init);
            init->RemoveRef();
            // A vehicle without a room or suspension is dropped, not timed. The count then falls
            // short of 20, so Ready() fails and the benchmark reports an error.
            if (!vehicle->mRoom || !vehicle->HasSuspension()) {
                continue;
            }
            auto driver = std::make_unique<SimHuman>(KvString("driver"));
            driver->mInVehicle = 1;
            // The vehicle holds a bare pointer. Moving the unique_ptr into mDrivers below leaves
            // the driver at the same address, so the pointer stays good.
            vehicle->mDriver = driver.get();
            vehicle->mCurrentState.mThrottle = 1;
            vehicle->mCurrentState.mTargetSpeed = 3.0f;
            mDrivers.push_back(std::move(driver));
            mVehicles.push_back(std::move(vehicle));
        }
    }

    // Time moves first and the clock picks it up, so that each vehicle's Update sees a step of 16
    // ms.
    void Frame() {
        mTime.AdvanceMs(kDriveFrameMs);
        mClock.Update();
        const bool turn = ++mFrames % kDriveTurnEvery == 0;
        for (const auto& vehicle : mVehicles) {
            if (turn) {
                SimVehicleState& s = vehicle->mCurrentState;
                // The angle is kept below a full turn: from 5.0 it goes to 6.571 and wraps to
                // 0.288. The direction vectors are separate state and have to be refreshed from
                // the new angles, or the vehicle would keep its old course.
                s.mFacing = s.mHeading = std::fmod(s.mFacing + kHalfPi, kTwoPi);
                s.UpdateFacingDirection();
                s.UpdateHeadingDirection();
            }
            const KvVector3 before = vehicle->mCurrentState.mPosition;
            vehicle->Update();
            // The threshold is a squared length, so it stands for a move of 0.0001. At 3 m/s a
            // frame covers 0.048, far above it.
            mMoved += (vehicle->mCurrentState.mPosition - before).LengthSquared() > 1e-8f ? 1 : 0;
        }
    }

    bool Ready() const { return mLoaded && mVehicles.size() == kDriveBenchVehicles; }
    // The share of vehicle updates that moved the vehicle; a figure of standing vehicles would
    // say nothing of driving.
    double MovedShare() const {
        return mFrames > 0 ? static_cast<double>(mMoved) / static_cast<double>(mFrames * kDriveBenchVehicles)
                           : 0.0;
    }

    // Declaration order matters here: the time source comes before the clock, and mBytes is made
    // from mMap in the initialiser list.
    TsFakeTimeSource mTime{1000000000ull};
    KvClock mClock;
    TsSynthMap mMap;
    std::vector<uint8_t> mBytes;
    TsFakeWorldInterface mWorld;
    KvSimMAPLoader mLoader;
    DriveBenchModels mModels;
    DriveBenchData mData;
    bool mLoaded = false;
    int64_t mFrames = 0;
    int64_t mMoved = 0;
    std::vector<std::unique_ptr<SimHuman>> mDrivers;
    std::vector<std::unique_ptr<SimGroundVehicle>> mVehicles;
};

// One frame: the update of every vehicle.
void BM_GroundVehicleDriveFrame(benchmark::State& state) {
    DriveBenchWorld world;
    if (!world.Ready()) {
        state.SkipWithError("the map or the vehicles did not set up");
        return;
    }
    for (auto _ : state) {
        world.Frame();
    }
    // One item is one vehicle's update, so the item rate can be compared between runs with other
    // vehicle counts.
    state.SetItemsProcessed(state.iterations() * kDriveBenchVehicles);
    state.counters["vehicles"] = kDriveBenchVehicles;
    // Read after the loop, when the counts are complete. The last counter is an inverted rate:
    // 1000 frames in 0.8 s give 0.16 / 0.8 = 0.2, inverted 5, which is 0.8 ms as a percentage of
    // 16 ms.
    state.counters["moved_share"] = world.MovedShare();
    // Per cent of a 16 ms frame; the target is under 10 for the 20.
    state.counters["percent_of_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 0.016 / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GroundVehicleDriveFrame)->Unit(benchmark::kMicrosecond);

} // namespace
