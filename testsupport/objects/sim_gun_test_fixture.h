#pragma once

// Shared by the mounted gun's tests, on the common object fixture: the one-room scene "box" (a
// 10 x 10 floor at z 0 inside four walls), a gun record firing 600 rounds a minute, and a model
// whose "<gun>" node has its muzzle 1 m ahead. Guns are made from message 338 as the population
// makes them.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/files/gun_file.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "objects/weapons/sim_gun.h"
#include "testsupport/objects/object_test_fixture.h"
#include "testsupport/world/map_records.h"
#include "testsupport/world/posable_node.h"
#include "testsupport/world/sim_scene_builder.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

// A node that keeps the transform it is given, its named children and helper points.
class GunTestNode final : public TsPosableNode {
public:
    IKvNode* FindNamedNode(const KvString& name) override {
        return name.EqualsChars("<gun>") ? mChild : nullptr;
    }

    IKvNode* mChild = nullptr;
};

class GunTestDisplay final : public OruDefaultDisplayMgr {
public:
    GunTestDisplay() : mPrevious(gIOruDisplayMgr) {
        gIOruDisplayMgr = this;
        mModel.mChild = &mGunNode;
        mGunNode.mHelpers["MuzzleFlashPoint"] = KvVector3(1.0f, 0.0f, 0.0f);
        mGunNode.mHelpers["CameraPoint"] = KvVector3(-0.4f, 0.0f, 0.44f);
    }
    ~GunTestDisplay() { gIOruDisplayMgr = mPrevious; }
    GunTestDisplay(const GunTestDisplay&) = delete;
    GunTestDisplay& operator=(const GunTestDisplay&) = delete;

    IKvNode* LoadPobModel(const KvString& fileName) override {
        mLoaded.push_back(fileName.Chars());
        return mLoads ? &mModel : nullptr;
    }

    GunTestNode mModel;
    GunTestNode mGunNode;
    bool mLoads = true;
    std::vector<std::string> mLoaded;

private:
    IOruDisplayMgr* mPrevious;
};

// Gun 2: "mg.gun", 600 rounds a minute, one a pull.
class GunTestData final : public OruDefaultDataMgr {
public:
    GunTestData() : mPrevious(gIOruDataMgr) {
        gIOruDataMgr = this;
        mGun.mFileName = KvFileName("mg.gun");
        mGun.mModelFileName = KvFileName("mg.kvm");
        mGun.mMagazineCapacity = 50;
        SelectiveOption option;
        option.mRateOfFire = 600;
        option.mRoundsPerPull = 1;
        option.mFullAuto = 1;
        option.mStartSound = KvFileName("mg_shot.wav");
        option.mEndSound = KvFileName("mg_end.wav");
        mGun.mSelectiveOptions.Add(option);
    }
    ~GunTestData() { gIOruDataMgr = mPrevious; }
    GunTestData(const GunTestData&) = delete;
    GunTestData& operator=(const GunTestData&) = delete;

    GunFile* GetGun(uint16_t id) const override { return id == 2 ? const_cast<GunFile*>(&mGun) : nullptr; }
    uint16_t FindGunIndex(const KvString& name) const override {
        return name.EqualsChars("mg.gun") ? 2 : kNoId;
    }
    GunFile mGun;

private:
    IOruDataMgr* mPrevious;
};

// A network game or a local one.
class GunTestNetwork final : public IOruNetworkMgr {
public:
    GunTestNetwork() : mPrevious(gIOruNetworkMgr) { gIOruNetworkMgr = this; }
    ~GunTestNetwork() { gIOruNetworkMgr = mPrevious; }
    GunTestNetwork(const GunTestNetwork&) = delete;
    GunTestNetwork& operator=(const GunTestNetwork&) = delete;

    bool IsLocalGame() const override { return mLocal; }
    int32_t GetHighestPosition() const override { return 0; }
    OruPlayerInfo* GetPlayerAt(int32_t) const override { return nullptr; }
    OruPlayerInfo* GetPlayerBySlot(int8_t) const override { return nullptr; }
    bool IsJournalPlaybackActive() const override { return false; }
    bool IsJournalRecordingActive() const override { return false; }
    int32_t GetHighestOccupiedSlot() const override { return 0; }
    bool GetSlotUserName(int32_t, KvString&) const override { return false; }
    bool IsSlotOccupied(int32_t) const override { return false; }
    int32_t GetOccupiedSlotCount() const override { return 1; }
    uint16_t GetFirstGamePort() const override { return 0; }
    uint16_t GetSecondGamePort() const override { return 0; }

    bool mLocal = true;

private:
    IOruNetworkMgr* mPrevious;
};

// A soldier as the manning rules see him: where he stands and which way he faces.
class GunTestSoldier final : public OruSimController {
public:
    GunTestSoldier(const KvVector3& position, const KvVector3& facing)
        : mPosition(position), mFacing(facing) {}
    bool IsHuman() const override { return true; }
    KvVector3 GetPosition() override { return mPosition; }
    KvVector3 GetFacingDirection() override { return mFacing; }

    KvVector3 mPosition;
    KvVector3 mFacing;
};

class SimGunTest : public ObjTestFixture {
protected:
    ~SimGunTest() override { mGuns.clear(); }

    // Moves the game clock to `seconds` in frames of at most 0.1 s; to the time it is at, in one
    // frame of none.
    void SetTime(float seconds) {
        do {
            const float left = seconds - mClock.GetGameTime();
            const auto ms = static_cast<uint64_t>(left * 1000.0f + 0.5f);
            mTime.AdvanceMs(ms > KvClock::kMaxFrameMs ? KvClock::kMaxFrameMs : ms);
            mClock.Update();
        } while (mClock.GetGameTime() + 0.0005f < seconds);
    }

    KvSimRoom* Room() const { return gKvSimScene->FindRoom(KvString("box")); }
    uint16_t LevelId() const { return Room()->mLevels[0]->mId; }

    // A gun of data index 2 made from message 338, owned by the server.
    SimGun& Make(const KvVector3& position, const KvVector3& facing, int32_t id = 9, uint16_t gunIndex = 2) {
        auto gun = std::make_unique<SimGun>();
        gun->SetId(id);
        gun->SetOwner(0);
        gun->RegisterHandlers();
        KvGameMessage* init = KvGameMessage::Create(kMsgID_InitStationaryGun);
        init->AddStr("mg_nest");
        init->AddUShort(gunIndex);
        init->AddFloat3(position.x, position.y, position.z);
        init->AddFloat3(facing.x, facing.y, facing.z);
        init->AddUShort(LevelId());
        gun->Initialize(init);
        init->RemoveRef();
        mObjects.Add(id, gun.get());
        mGuns.push_back(std::move(gun));
        return *mGuns.back();
    }

    GunTestNetwork mNetwork;
    GunTestDisplay mDisplay;
    GunTestData mData;
    TsBuiltScene mScene{TsBoxRoomScene(), true};
    std::vector<std::unique_ptr<SimGun>> mGuns;
};
