/*
 * Runs the real simulation manager of the mission load fixture against soldiers, a state manager
 * and an owner lookup that a test controls. SetUp lets the base fixture install its managers
 * first, then puts its own state manager, simulation interface and object factory over the
 * globals. Soldiers are made by that factory through the simulation's object manager, which is
 * also where the owner lookup finds them by id. What was done to a soldier or to the state manager
 * is read back from its mCalls, in call order, or from its plain fields.
 */
#pragma once

// Soldiers that note what the simulation manager does to them, a state manager whose game mode,
// observer flag and viewed soldier a test sets, and a simulation interface that answers the
// owner of an object as the rules ask it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/objects/object_factory.h"
#include "state/records/game_records.h"
#include "testsupport/simulation/mission_test_fixture.h"

class TsControlHuman final : public OruSimController, public ISimHuman, public IOruRulesSoldier {
public:
    TsControlHuman() : OruSimController(KvString("made")) {}

    // Must stay equal to the class id that SetUp registers and MakeHuman asks for.
    uint16_t GetClassId() const override { return 57; }
    bool IsHuman() const override { return true; }
    ISimHuman* GetHuman() override { return this; }
    void RequestReload() override { mCalls.push_back("reload"); }
    void SetDetailLevel(int32_t) override {}
    void ClearFireTeamReference(const OruSimController*) override {}
    ShooterRecord GetShooterRecord() const override { return {}; }

    IOruRulesSoldier* GetRulesSoldier() override { return this; }
    KvVector3 GetStatePosition() const override { return mPosition; }
    KvString GetHumanName() const override { return KvString("Rifleman"); }
    KvString GetActorFileName() const override { return KvString("rifleman.act"); }
    KvString GetKitName() const override { return KvString("missing.kit"); }
    uint32_t GetIdleValue() const override { return 7; }
    int32_t GetSpawnValue() const override { return 13; }
    KvWString GetRosterName() const override { return KvWString("Sgt Roster"); }
    int32_t GetActorNumber() const override { return 42; }
    KvWString GetDisplayName() const override { return mDisplayName; }
    void SetDisplayName(const KvWString& name) override { mDisplayName = name; }
    uint8_t GetViewFlag() const override { return mViewFlag; }
    // 1.6 above the state position: with the default mPosition of (1, 2, 3) the eye point is (1,
    // 2, 4.6).
    KvVector3 GetEyePoint() const override { return mPosition + KvVector3{0.0f, 0.0f, 1.6f}; }
    void ResetControls() override { mCalls.push_back("reset controls"); }
    bool IsDead() const override { return mDead; }
    void ClearStunned() override { mCalls.push_back("stun cleared"); }
    int32_t GetWeaponSkill() const override { return mWeaponSkill; }
    void MarkRespawned(float until) override { mRespawnedUntil = until; }
    void CopyShooterData(const ISimHuman&) override { mCalls.push_back("shooter data"); }
    void RefreshActorRecord() override { mCalls.push_back("actor record"); }
    void ApplyCasualty(uint8_t bone, uint8_t flags, const float* first, const float*,
                       int32_t motion) override {
        // The note holds bone, flags, the first float and motion; the byte values print as
        // numbers. Bone 3, flags 1, first[0] 0.5 and motion 2 give "casualty 3 1 0.500000 2". One
        // float is read from `first`, so it must not be null.
        mCalls.push_back("casualty " + std::to_string(bone) + " " + std::to_string(flags) + " " +
                         std::to_string(first[0]) + " " + std::to_string(motion));
    }

    int32_t GetObjectId() const override { return GetId(); }
    int32_t GetCompanyIndex() const override { return mCompany; }
    int32_t GetPlatoonIndex() const override { return 0; }
    int32_t GetFireTeamIndex() const override { return 1; }
    int32_t GetMemberIndex() const override { return 2; }
    bool AcceptsCasualty(uint8_t) override { return true; }
    int32_t GetRespawnCount() const override { return 4; }
    bool IsRespawnBarred() const override { return false; }

    // The factory calls this through a plain function pointer, hence static. The new object goes
    // out as a raw pointer, and nothing in this class deletes it.
    static KvObject* Create() { return static_cast<KvGameObject*>(new TsControlHuman); }

    std::vector<std::string> mCalls;
    KvWString mDisplayName;
    KvVector3 mPosition{1.0f, 2.0f, 3.0f};
    uint8_t mViewFlag = 0;
    bool mDead = false;
    int32_t mWeaponSkill = 0;
    int32_t mCompany = 0;
    // Stays at -1 until MarkRespawned stores a time, so a test can tell whether it was called.
    float mRespawnedUntil = -1.0f;
};

class TsControlState final : public OruDefaultStateMgr {
public:
    uint8_t GetLevel3() const override { return 6; }
    uint8_t GetLevel2() const override { return mMinor; }
    // Follows mMinor, so a test switches both answers with one field: the default 1 is
    // single-player, 2 and 3 are multiplayer.
    bool IsMultiplayer() const override { return mMinor == 2 || mMinor == 3; }
    // Both info getters hand out the same mInfo, and the cast lets callers write to it from a
    // const method, so such a write shows up in the test's mInfo.
    OruGameInfo* GetOruGameInfo() const override { return const_cast<OruGameInfo*>(&mInfo); }
    KvGameInfo* GetGameInfo() const override { return const_cast<OruGameInfo*>(&mInfo); }
    bool IsObserverFlagSet() const override { return mObserver; }
    uint32_t GetObservedObjectId() const override { return mObserved; }
    uint32_t GetControlledObjectId() const override { return 0xFFFFFFFFu; }
    // True when at least one of the bits is set, not when the whole set is: flags 4 asked with
    // bits 6 answer true.
    bool IsModeFlagSet(uint32_t bits) const override { return (mFlags & bits) != 0; }
    KvDirectories* GetDirectories() const override { return mDirectories; }
    KvPlayerInfo* GetLocalPlayerInfo() override { return &mLocal; }
    void PushState() override { mCalls.push_back("push"); }
    void SendStateToGroup(uint32_t group, bool a, bool b, bool c, bool d) override {
        // The four flags print as digits without gaps: group 3 with true, false, true, false gives
        // "send 3 1010".
        mCalls.push_back("send " + std::to_string(group) + " " + std::to_string(a) + std::to_string(b) +
                         std::to_string(c) + std::to_string(d));
    }

    uint8_t mMinor = 1;
    OruGameInfo mInfo;
    bool mObserver = false;
    uint32_t mObserved = 0xFFFFFFFFu;
    uint32_t mFlags = 0;
    KvDirectories* mDirectories = nullptr;
    KvPlayerInfo mLocal;
    std::vector<std::string> mCalls;
};

class TsControlSimView final : public OruDefaultSimulationMgr {
public:
    bool GetObjectOwner(int32_t objectId, int8_t* owner) const override {
        // With no object manager installed the lookup fails in the same way as for an unknown id.
        const KvGameObject* object = gKvGameObjectMgr ? gKvGameObjectMgr->GetObject(objectId) : nullptr;
        if (object && owner) {
            *owner = object->GetOwner();
        }
        // The result tells whether the object exists, even when `owner` is null. On failure *owner
        // keeps its old value.
        return object != nullptr;
    }
};

class TsControlTest : public TsMissionLoadTest {
protected:
    void SetUp() override {
        TsMissionLoadTest::SetUp();
        mPreviousFactory = gKvObjectFactory;
        mPreviousSimView = gIOruSimulationMgr;
        gKvObjectFactory = &mFactory;
        gIOruSimulationMgr = &mSimView;
        // Replaces the state manager that the base SetUp has just installed. No copy is kept here
        // because the base TearDown puts back the one from before both.
        gIOruStateMgr = &mControlState;
        mFactory.Register(57, &TsControlHuman::Create);
        // Runs with this fixture's state, interface and factory already in place.
        mSim->ResetMission(false);
        // Drops what the setup itself recorded, so that a test sees its own messages first.
        mMessages.Clear();
    }
    void TearDown() override {
        gIOruSimulationMgr = mPreviousSimView;
        gKvObjectFactory = mPreviousFactory;
        TsMissionLoadTest::TearDown();
    }

    // Goes through CreateObjectRecord rather than `new`, so the object manager knows the soldier
    // under `id` and `owner`. Returns null when no TsControlHuman came back; tests should check
    // the result before use.
    TsControlHuman* MakeHuman(int32_t id, int8_t owner, int32_t activation) {
        auto* objects = static_cast<KvGameObjectMgr*>(mSim->GetGameObjectMgr());
        auto* human = dynamic_cast<TsControlHuman*>(objects->CreateObjectRecord(57, id, owner));
        if (human) {
            human->SetActivationState(activation);
        }
        return human;
    }
    // As it arrives from the machine of `sender`.
    void PostFrom(KvGameMessage* message, int8_t sender) {
        // The sender is set first because Post gives up the message's reference; the caller must
        // not touch the message afterwards.
        message->SetSender(sender);
        Post(message);
    }

    TsControlState mControlState;
    TsControlSimView mSimView;
    KvObjectFactory mFactory;
    KvObjectFactory* mPreviousFactory = nullptr;
    IOruSimulationMgr* mPreviousSimView = nullptr;
};
