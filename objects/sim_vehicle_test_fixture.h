#pragma once

// Shared by the vehicle tests, on the common object fixture: the one-room scene "box" (a 10 x 10
// floor at z 0), a node tree that stands for a vehicle model with its named nodes and helper
// points, and vehicle records by file name. Vehicles are made from message 331 as the
// population makes them.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/files/gun_file.h"
#include "data/files/vehicle_file.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "objects/object_test_fixture.h"
#include "objects/sim_ground_vehicle.h"
#include "testsupport/world/map_records.h"
#include "testsupport/world/posable_node.h"
#include "testsupport/world/sim_scene_builder.h"
#include "world/render/world_object.h"

// A model node: its pose, its named children (found at any depth) and helper points.
class VehTestNode final : public TsPosableNode {
public:
    bool GetBoundingBox(KvBoundingBox& box) const override {
        box = mBox;
        return true;
    }
    IKvNode* FindNamedNode(const KvString& name) override {
        for (auto& [childName, child] : mChildren) {
            if (name.EqualsChars(childName.c_str())) {
                return child.get();
            }
            if (IKvNode* below = child->FindNamedNode(name)) {
                return below;
            }
        }
        return nullptr;
    }
    VehTestNode& Add(const std::string& name, const KvVector3& position = KvVector3()) {
        auto child = std::make_unique<VehTestNode>();
        child->mParent = this;
        child->mPosition = position;
        VehTestNode& made = *child;
        mChildren.emplace_back(name, std::move(child));
        return made;
    }

    KvBoundingBox mBox{KvVector3(-2.0f, -1.0f, 0.0f), KvVector3(2.0f, 1.0f, 2.0f)};
    std::vector<std::pair<std::string, std::unique_ptr<VehTestNode>>> mChildren;
};

// Every model loads as the test's node tree.
class VehTestDisplay final : public OruDefaultDisplayMgr {
public:
    VehTestDisplay() : mPrevious(gIOruDisplayMgr) { gIOruDisplayMgr = this; }
    ~VehTestDisplay() { gIOruDisplayMgr = mPrevious; }
    VehTestDisplay(const VehTestDisplay&) = delete;
    VehTestDisplay& operator=(const VehTestDisplay&) = delete;

    IKvNode* LoadModel(const KvString&) override { return mModel.get(); }

    std::unique_ptr<VehTestNode> mModel = std::make_unique<VehTestNode>();

private:
    IOruDisplayMgr* mPrevious;
};

// Vehicle records by file name; gun 2 is "mg.gun" (a machine gun of 100 rounds, full-automatic at
// 600 rounds a minute until a test changes its one fire option), projectile 3 "frag.prj".
class VehTestData final : public OruDefaultDataMgr {
public:
    VehTestData() : mPrevious(gIOruDataMgr) { gIOruDataMgr = this; }
    ~VehTestData() { gIOruDataMgr = mPrevious; }
    VehTestData(const VehTestData&) = delete;
    VehTestData& operator=(const VehTestData&) = delete;

    VehicleFile& Record(const char* file, int32_t type) {
        auto record = std::make_unique<VehicleFile>();
        record->mFileName = KvFileName(file);
        record->mType = type;
        record->mModelName = KvString("vehicle_model");
        mRecords[file] = std::move(record);
        return *mRecords[file];
    }
    VehicleFile* GetVehicleByName(const KvString& name) const override {
        const auto found = mRecords.find(name.Chars() ? name.Chars() : "");
        return found == mRecords.end() ? nullptr : found->second.get();
    }
    uint16_t FindGunIndex(const KvString& name) const override {
        return name.EqualsChars("mg.gun") ? 2 : kNoId;
    }
    uint16_t FindProjectileIndex(const KvString& name) const override {
        return name.EqualsChars("frag.prj") ? 3 : kNoId;
    }
    GunFile* GetGun(uint16_t id) const override { return id == 2 ? mGun.get() : nullptr; }
    SelectiveOption& FireOption() { return mGun->mSelectiveOptions[0]; }

    std::unique_ptr<GunFile> mGun = [] {
        auto gun = std::make_unique<GunFile>();
        gun->mMagazineCapacity = 100;
        SelectiveOption option;
        option.mRateOfFire = 600;
        option.mRoundsPerPull = 1;
        option.mFullAuto = 1;
        gun->mSelectiveOptions.Add(option);
        return gun;
    }();

    std::map<std::string, std::unique_ptr<VehicleFile>> mRecords;

private:
    IOruDataMgr* mPrevious;
};

class SimVehicleTest : public ObjTestFixture {
protected:
    ~SimVehicleTest() override { mVehicles.clear(); }

    static KvGameMessage* InitMessage(const char* file, const KvVector3& position, float heading) {
        KvGameMessage* init = KvGameMessage::Create(kMsgID_InitVehicle);
        init->AddStr("Cargo Truck");
        init->AddStr(file);
        init->AddFloat3(position.x, position.y, position.z);
        init->AddUShort(4);
        init->AddULong(1);
        init->AddULong(3);
        init->AddFloat(heading);
        return init;
    }
    // A vehicle of the class made from message 331, its 123s applied as the server sends them
    // back.
    template <class T = SimGroundVehicle>
    T& Make(const char* file, const KvVector3& position = KvVector3(5.0f, 5.0f, 0.0f), float heading = 0.0f) {
        auto vehicle = std::make_unique<T>();
        vehicle->SetId(50);
        vehicle->SetOwner(0);
        vehicle->RegisterHandlers();
        KvGameMessage* init = InitMessage(file, position, heading);
        vehicle->Initialize(init);
        init->RemoveRef();
        for (const TsRecordedMessage* m : mMessages.WithId(kMsgID_SetInventorySlot)) {
            vehicle->HandleAddItem(m->message);
        }
        T& made = *vehicle;
        mVehicles.push_back(std::move(vehicle));
        return made;
    }

    // Moves the game clock to `seconds` in frames of at most 0.1 s.
    void SetTime(float seconds) {
        do {
            const float left = seconds - mClock.GetGameTime();
            const auto ms = static_cast<uint64_t>(left * 1000.0f + 0.5f);
            mTime.AdvanceMs(ms > KvClock::kMaxFrameMs ? KvClock::kMaxFrameMs : ms);
            mClock.Update();
        } while (mClock.GetGameTime() + 0.0005f < seconds);
    }

    VehTestDisplay mDisplay;
    VehTestData mData;
    TsBuiltScene mScene{TsBoxRoomScene(), true};
    std::vector<std::unique_ptr<SimVehicle>> mVehicles;
};
