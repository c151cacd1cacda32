#pragma once

// Shared by the soldier's tests: a clock the test steps, the recording message and object
// managers, a sound manager that records, recipient groups whose server the test chooses and
// the one-room scene "box" (a 10 x 10 floor at z 0), with soldiers made from their creation
// message.

#include <memory>

#include <gtest/gtest.h>

#include "animation/human/human_motion.h"
#include "foundation/memory/typed_values.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "objects/human/sim_human.h"
#include "objects/weapons/sim_gun.h"
#include "simulation/camera/sim_camera.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/fake_sound_mgr.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/framework/recording_object_mgr.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/world/sim_scene_builder.h"

// Slot `mLocal` on a machine whose server is slot `mServer`; slot 5 is another player.
class HumanTestGroups final : public IKvRecipientGroups {
public:
    HumanTestGroups() : mPrevious(gKvRecipientGroups) { gKvRecipientGroups = this; }
    ~HumanTestGroups() { gKvRecipientGroups = mPrevious; }
    HumanTestGroups(const HumanTestGroups&) = delete;
    HumanTestGroups& operator=(const HumanTestGroups&) = delete;

    int8_t GetLocalPlayerSlot() const override { return mLocal; }
    int8_t GetGroupOwner(uint8_t) const override { return mServer; }
    uint64_t GetGroupMask(uint8_t, uint8_t mode) const override {
        const uint64_t all = KvSlotBit(mLocal) | KvSlotBit(mServer) | KvSlotBit(5);
        switch (mode) {
        case 0:
            return KvSlotBit(mLocal);
        case 2:
            return KvSlotBit(mServer);
        case 3:
            return all & ~KvSlotBit(mServer);
        default:
            return all;
        }
    }
    bool OwnsGroup(uint8_t) const override { return mLocal == mServer; }

    int8_t mLocal = 0;
    int8_t mServer = 0;

private:
    IKvRecipientGroups* mPrevious;
};

// A mounted gun that remembers who manned it and where it was told to aim.
class HumanTestGun final : public SimGun {
public:
    void OnManned(OruSimController* soldier) override { mManner = soldier; }
    void ReleaseManner() override { mManner = nullptr; }
    void SetAimYaw(float yaw) override { mYaw = yaw; }
    void SetAimPitch(float pitch) override { mPitch = pitch; }
    void StepManned() override { ++mSteps; }

    OruSimController* mManner = nullptr;
    float mYaw = -1.0f;
    float mPitch = -1.0f;
    int mSteps = 0;
};

// The simulation manager as the soldier asks it: the use target it finds, the controller and
// place of its camera and the stealth ratings. Installed for its lifetime.
class HumanTestSimView final : public OruDefaultSimulationMgr {
public:
    HumanTestSimView() : mPrevious(gIOruSimulationMgr) { gIOruSimulationMgr = this; }
    ~HumanTestSimView() { gIOruSimulationMgr = mPrevious; }
    HumanTestSimView(const HumanTestSimView&) = delete;
    HumanTestSimView& operator=(const HumanTestSimView&) = delete;

    IOruSimController* FindUseTarget(IOruSimController*, float distance) override {
        mUseDistance = distance;
        ++mUseSearches;
        return mUseTarget;
    }
    IOruSimController* GetCameraFollowed() const override { return mFollowed; }
    bool GetCameraPosition(KvVector3& out) const override {
        out = mCameraPosition;
        return mHasCamera;
    }
    float GetStealthRating(IOruSimController*) const override { return mStealth; }

    IOruSimController* mUseTarget = nullptr;
    float mUseDistance = 0.0f;
    int mUseSearches = 0;
    IOruSimController* mFollowed = nullptr;
    bool mHasCamera = false;
    KvVector3 mCameraPosition;
    float mStealth = 0.0f;

private:
    IOruSimulationMgr* mPrevious;
};

// A door, an object to manipulate, a gun or none of these, for the soldier to use.
class HumanTestTarget final : public OruSimController {
public:
    bool IsDoor() const override { return mDoor; }
    bool IsDoorLocked() const override { return mLocked; }
    bool IsDoorClosed() const override { return true; }
    bool IsManipulatable() const override { return mManipulatable; }
    bool IsGun() const override { return mGun; }

    bool mDoor = false;
    bool mLocked = false;
    bool mManipulatable = false;
    bool mGun = false;
};

// What the creation message says, as the population sends it.
struct HumanCreation {
    KvVector3 mPosition{5.0f, 5.0f, 0.0f};
    bool mPlayer = false;
    float mHeading = 0.0f;
    int32_t mPosture = 0;
    uint32_t mCode = 0;
    bool mAllied = true;
    int32_t mWord15 = 0;
};

class SimHumanTest : public ::testing::Test {
protected:
    SimHumanTest() : mPreviousClock(gKvClock) {
        gKvClock = &mClock;
        mClock.Reset();
        gFreeCameraActive = false;
        SimHuman::sShotDebug = false;
        SimHuman::sInterleave = false;
    }
    ~SimHumanTest() override {
        gKvClock = mPreviousClock;
        gFreeCameraActive = false;
        SimHuman::sShotDebug = false;
    }

    static KvGameMessage* CreationMessage(const HumanCreation& c) {
        KvGameMessage* init = KvGameMessage::Create(kMsgID_InitHuman);
        init->AddStr("Rifleman");
        init->AddStr("\\data\\actor\\rifleman_woodland.atr");
        init->AddFloat3(c.mPosition.x, c.mPosition.y, c.mPosition.z);
        init->AddUShort(3);
        init->AddULong(1);
        init->AddULong(2);
        init->AddULong(3);
        init->AddULong(4);
        init->AddBool(c.mPlayer);
        init->AddBool(false);
        init->AddFloat(c.mHeading);
        init->AddInt(c.mPosture);
        init->AddULong(c.mCode);
        init->AddInt(-1);
        init->AddBool(c.mAllied);
        init->AddInt(c.mWord15);
        return init;
    }

    // A soldier made as the object manager makes one: owner, handlers, then the creation data.
    std::unique_ptr<SimHuman> Make(int32_t id, int8_t owner, const HumanCreation& creation = {}) {
        auto human = std::make_unique<SimHuman>(KvString(""));
        human->SetId(id);
        human->SetOwner(owner);
        human->RegisterHandlers();
        KvGameMessage* init = CreationMessage(creation);
        human->Initialize(init);
        init->RemoveRef();
        mObjects.Add(id, human.get());
        return human;
    }

    // One frame of `ms` milliseconds, then the soldier's step.
    void Step(SimHuman& human, uint64_t ms = 100) {
        mTime.AdvanceMs(ms);
        mClock.Update();
        human.Update();
    }

    // A key message to the soldier, through the handler it registered.
    bool Key(int32_t objectId, uint16_t id, bool pressed) {
        KvGameMessage* message = KvGameMessage::Create(id);
        message->AddLong(objectId);
        message->AddBool(pressed);
        const bool delivered = mObjects.Deliver(message);
        message->RemoveRef();
        return delivered;
    }

    TsFakeTimeSource mTime{1000000000ull};
    KvClock mClock;
    KvClock* mPreviousClock;
    TsLogCapture mLog;
    TsRecordingMessageMgr mMessages;
    TsRecordingObjectMgr mObjects;
    TsFakeSoundMgr mSound;
    HumanTestGroups mGroups;
    TsBuiltScene mScene{TsBoxRoomScene(), true};
};
