/*
 * Puts a team of riflemen beside a working door so that a behaviour can be stepped by hand and its
 * results read back. A data manager layered over the armed one adds throwables and passes gun
 * lookups down. Set-up finds the doorway's portal, builds the leaf and links the two; tear-down
 * undoes the link while the scene still stands. Tests add members first, since the grenade and
 * kill helpers take an index into the members in the order they were added.
 */
#pragma once

// Alpha Team in the house of the door scene, the yard beyond the door "d_front" (x 6, y 2.5 to
// 3.5): a door leaf hinged at (6, 2.5) in that doorway, 1 m wide and 2.2 high, so its middle is
// (6, 3, 1.1); the house is its room. The player's team leader is member 0 when asked for.

#include <memory>

#include "ai/core/ai_behavior.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/soldier/ai_weapon_choice.h"
#include "ai/team/ai_fire_team.h"
#include "data/files/inventory.h"
#include "data/files/projectile_file.h"
#include "objects/human/sim_human_state.h"
#include "objects/scenery/sim_door.h"
#include "testsupport/ai/ai_armed_test_fixture.h"
#include "testsupport/world/sim_scene_builder.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_portal.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

// The armed soldier's guns, and a fragmentation grenade (5) and a flashbang (6) to throw.
class AIDoorTestData final : public OruDefaultDataMgr {
public:
    static constexpr uint16_t kFrag = 5;
    static constexpr uint16_t kFlash = 6;

    // Built after the armed data, so the manager saved here is that one; destruction in reverse
    // order puts each predecessor back in turn.
    explicit AIDoorTestData(AIArmedTestData& guns) : mGuns(guns), mPrevious(gIOruDataMgr) {
        gIOruDataMgr = this;
        mFlash.mExplosion.mStunOnly = 1;
    }
    ~AIDoorTestData() { gIOruDataMgr = mPrevious; }
    AIDoorTestData(const AIDoorTestData&) = delete;
    AIDoorTestData& operator=(const AIDoorTestData&) = delete;

    GunFile* GetGun(uint16_t id) const override { return mGuns.GetGun(id); }
    CombatModelFile* GetCombatModel() override { return mGuns.GetCombatModel(); }
    ProjectileFile* GetProjectile(uint16_t id) const override {
        // Both point at this object's own fields, so a test that edits mFrag or mFlash changes
        // what later lookups see. Other ids give null.
        return id == kFrag ? const_cast<ProjectileFile*>(&mFrag)
                           : (id == kFlash ? const_cast<ProjectileFile*>(&mFlash) : nullptr);
    }

    ProjectileFile mFrag;
    ProjectileFile mFlash;

private:
    AIArmedTestData& mGuns;
    IOruDataMgr* mPrevious;
};

class AIDoorTest : public AIArmedTest {
protected:
    static constexpr int32_t kDoorId = 40;

    void SetUp() override {
        AITeamTest::SetUp();
        mPortal = mHouse.Scene().FindPortal(KvString("d_front"));
        ASSERT_NE(mPortal, nullptr);
        mDoor = MakeDoor(kDoorId, KvVector3(6.0f, 2.5f, 0.0f), &mHouse.Room(0));
        mPortal->AttachController(mDoor.get());
        mDoor->AddPortal(mPortal);
    }
    void TearDown() override {
        // The soldiers leave their rooms before this scene goes.
        mMembers.clear();
        // The door is null if the portal assertion ended SetUp early; then nothing was attached.
        if (mDoor) {
            mPortal->DetachController(mDoor.get());
        }
        AIArmedTest::TearDown();
    }
    // The caller owns the door, while the object table keeps a bare pointer to it. The box is
    // relative to the hinge: from y 2.5 it spans 2.5 to 3.5.
    std::unique_ptr<SimDoor> MakeDoor(int32_t id, const KvVector3& hinge, KvSimRoom* room) {
        auto door = std::make_unique<SimDoor>();
        door->SetId(id);
        door->EnsureStates();
        door->mWorldPosition = hinge;
        door->mTransformDirty = 0;
        door->mNodeDirty = 0;
        door->mBox.mMin = KvVector3(-0.05f, 0.0f, 0.0f);
        door->mBox.mMax = KvVector3(0.05f, 1.0f, 2.2f);
        door->mRoom = room;
        mObjects.Add(id, door.get());
        return door;
    }
    void Lock(bool locked) { mDoor->DoorState()->Set(SimDoorState::kLocked, locked); }
    // Members with a rifle, the first of them the team's point man.
    AISoldier* Member(const KvVector3& at) {
        AISoldier* soldier = AddArmedMember(at);
        // This frame also moves the clock on by 50 ms for each member added.
        Frame();
        if (!mTeam->mLeader) {
            mTeam->mLeader = soldier;
        }
        return soldier;
    }
    void GiveThrown(int32_t member, uint16_t projectile, int32_t count) {
        Inventory* inventory = mMembers[static_cast<size_t>(member)]->GetInventory();
        // Takes the first empty slot: with the rifle in slot 0, a first grenade lands in slot 1.
        int8_t slot = 0;
        while (inventory->GetItem(slot)) {
            ++slot;
        }
        inventory->AddThrownItemById(slot, projectile, count);
    }
    // Writes the hit time straight into the state; no damage is dealt and no frame runs.
    void Kill(int32_t member) { mMembers[static_cast<size_t>(member)]->mState.mFirstHitTime = 1.0f; }
    size_t Said(int32_t line) const {
        size_t n = 0;
        for (int32_t said : mTeam->mLinesSaid) {
            n += said == line ? 1 : 0;
        }
        return n;
    }
    // Controls are cleared first, so afterwards they show this step alone. The clock stands still,
    // and a behaviour the step asks to push is dropped.
    bool StepSoldier(AISoldier* soldier, AIBehavior& behavior) {
        soldier->mControls->Reset();
        uint8_t done = 0;
        AIBehavior* push = nullptr;
        behavior.UpdateSoldier(soldier, &done, &push);
        return done != 0;
    }
    bool StepTeam(AIBehavior& behavior) {
        uint8_t done = 0;
        AIBehavior* push = nullptr;
        behavior.UpdateFireTeam(mTeam, &done, &push);
        return done != 0;
    }
    static AIBehavior* Top(const AISoldier* soldier) { return soldier->GetBehaviors()->GetTypedAt(0); }

    // Bound to the base class's mArmedData, which is constructed earlier and outlives it.
    AIDoorTestData mDoorData{mArmedData};
    TsBuiltScene mHouse{TsIndoorOutdoorDoorScene(), true};
    KvSimPortal* mPortal = nullptr;
    std::unique_ptr<SimDoor> mDoor;
};
