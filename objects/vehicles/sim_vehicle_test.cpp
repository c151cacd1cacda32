/*
 * Checks what a SimVehicle has once it is set up from its record, its model and its creation
 * message: weapons, turret, seats, armour, place in the world, and what a mission reset stops.
 * Records and model helpers have to be in place before Make, because the results are checked
 * straight after it with no further loading call. A set-up that fails still yields a vehicle, so
 * failures are read from the log and from members left null.
 */
#include "objects/vehicles/sim_vehicle.h"

#include <cmath>

#include <gtest/gtest.h>

#include "data/files/kit_item.h"
#include "foundation/memory/class_ids.h"
#include "testsupport/objects/sim_vehicle_test_fixture.h"

namespace {

// Adds nothing to the shared fixture; TEST_F takes the suite name from the class, so these tests
// get one of their own.
class SimVehicleSetUpTest : public SimVehicleTest {};

TEST_F(SimVehicleSetUpTest, TheRecordsWeaponsComeBackAsOneAddItemEachWithTheirEffectPoints) {
    VehicleFile& record = mData.Record("apc.vcl", 6);
    VehicleWeaponEntry gun;
    gun.mWeaponType = 0;
    gun.mWeaponFilename = KvString("mg.gun");
    VehicleWeaponEntry unknown;
    // A type the vehicle does not know, placed between two good ones to show that a skipped entry
    // still uses up its slot: the grenade lands in slot 2, not 1.
    unknown.mWeaponType = 7;
    unknown.mWeaponFilename = KvString("odd.gun");
    VehicleWeaponEntry grenade;
    grenade.mWeaponType = 1;
    grenade.mWeaponFilename = KvString("frag.prj");
    record.mWeapons.Add(gun);
    record.mWeapons.Add(unknown);
    record.mWeapons.Add(grenade);
    mDisplay.mModel->mHelpers["WeaponFX0"] = KvVector3(1.0f, 0.0f, 1.5f);
    // Belongs to slot 1, which stays empty, so it must not become an effect point.
    mDisplay.mModel->mHelpers["WeaponFX1"] = KvVector3(0.0f, 0.0f, 1.5f);

    SimVehicle& v = Make<SimVehicle>("apc.vcl");

    const auto adds = mMessages.WithId(kMsgID_SetInventorySlot);
    // Stops the test here on a wrong count, since the loop below indexes a table of two rows.
    ASSERT_EQ(adds.size(), 2u);
    const struct {
        int8_t slot;
        uint16_t itemClass;
        uint16_t index;
    } expected[] = {{0, kClassId_KitFirearm, 2}, {2, kClassId_KitThrownItem, 3}};
    for (size_t i = 0; i < adds.size(); ++i) {
        ASSERT_EQ(adds[i]->ParamCount(), 4);
        EXPECT_EQ(adds[i]->ParamClassId(0), kClassId_KvLong);
        EXPECT_EQ(adds[i]->Param(0)->GetLong(), 50);
        EXPECT_EQ(adds[i]->ParamClassId(1), kClassId_KvChar);
        EXPECT_EQ(adds[i]->Param(1)->GetChar(), expected[i].slot);
        EXPECT_EQ(adds[i]->ParamClassId(2), kClassId_KvUShort);
        EXPECT_EQ(adds[i]->Param(2)->GetUShort(), expected[i].itemClass);
        EXPECT_EQ(adds[i]->Param(3)->GetUShort(), expected[i].index);
        EXPECT_EQ(adds[i]->recipients, mGroups.GetGroupMask(1, 0));
    }
    EXPECT_TRUE(mLog.Contains("weapon 1 of type 7 (odd.gun) is no firearm or thrown item it knows"))
        << mLog.Text();
    // The inventory is checked as well as the messages: sending the add and having the item in its
    // slot are separate results.
    EXPECT_TRUE(v.mInventory.IsFirearm(0));
    EXPECT_EQ(v.mInventory.GetMagazineCount(0), 100);
    EXPECT_EQ(v.mInventory.GetItem(1), nullptr);
    EXPECT_TRUE(v.mInventory.IsThrownItem(2));
    EXPECT_EQ(v.mInventory.GetCount(2), 100);
    // The helper of slot 1 stays unused: no weapon went there.
    ASSERT_EQ(v.mWeaponFx.GetCount(), 1);
    EXPECT_EQ(v.mWeaponFx[0].mWeaponIndex, 0);
    EXPECT_EQ(v.mWeaponFx[0].mPosition.x, 1.0f);
    // With a weapon in slot 0 the vehicle starts with that one selected; the next test has the
    // case of none.
    EXPECT_EQ(v.mCurrentState.mWeapon, 0);
}

TEST_F(SimVehicleSetUpTest, ARecordWithoutWeaponsLeavesTheInventoryEmpty) {
    mData.Record("jeep.vcl", 0);
    SimVehicle& v = Make<SimVehicle>("jeep.vcl");
    EXPECT_EQ(mMessages.Count(kMsgID_SetInventorySlot), 0u);
    // Walks every slot, so an item in the wrong place is noticed too.
    for (int8_t slot = 0; slot < v.mInventory.GetSlotCount(); ++slot) {
        EXPECT_EQ(v.mInventory.GetItem(slot), nullptr);
    }
    EXPECT_EQ(v.mCurrentState.mWeapon, SimVehicle::kNoWeapon);
}

TEST_F(SimVehicleSetUpTest, MoreWeaponsThanSlotsMountTheFirstFiveAndSaySo) {
    VehicleFile& record = mData.Record("battleship.vcl", 6);
    // The same valid gun seven times, so the number of slots is the only reason for leaving two
    // out.
    for (int i = 0; i < 7; ++i) {
        VehicleWeaponEntry gun;
        gun.mWeaponType = 0;
        gun.mWeaponFilename = KvString("mg.gun");
        record.mWeapons.Add(gun);
    }
    Make<SimVehicle>("battleship.vcl");
    // The limit must hold and also be logged with the number listed, so that a record with too
    // many weapons can be found.
    EXPECT_EQ(mMessages.Count(kMsgID_SetInventorySlot), 5u);
    EXPECT_TRUE(mLog.Contains("SimVehicle: battleship.vcl lists 7 weapons, only the first 5 are mounted"))
        << mLog.Text();
}

TEST_F(SimVehicleSetUpTest, ATurretNeedsBothTheTurretAndTheMainGunNode) {
    const struct {
        bool turret;
        bool gun;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& c : cases) {
        // Prints the two flags as digits: 10 is a turret without a gun.
        SCOPED_TRACE(std::to_string(c.turret) + std::to_string(c.gun));
        mDisplay.mModel = std::make_unique<VehTestNode>();
        VehTestNode* parent = mDisplay.mModel.get();
        if (c.turret) {
            // Add returns the new node, and parent moves on to it, so the gun hangs below the
            // turret when there is one and directly on the body otherwise.
            parent = &parent->Add("<turret>", KvVector3(0.0f, 0.0f, 2.0f));
        }
        if (c.gun) {
            parent->Add("<maingun>", KvVector3(1.0f, 0.0f, 0.0f));
        }
        mData.Record("tank.vcl", 6);
        SimVehicle& v = Make<SimVehicle>("tank.vcl");
        // An assertion rather than an expectation: a turret in the wrong case ends the test before
        // its joints are looked at.
        ASSERT_EQ(v.mTurret != nullptr, c.turret && c.gun);
        if (v.mTurret) {
            ASSERT_EQ(v.mTurret->mJoints.GetCount(), 2);
            EXPECT_EQ(v.mTurret->mActive, 1);
            EXPECT_EQ(v.mTurret->mJoints[0].mAxis.z, 1.0f);
            // Joint 0 turns about z at pi/24, or 7.5 degrees. Joint 1 turns about minus y between
            // -15 and 45 degrees.
            EXPECT_NEAR(v.mTurret->mJoints[0].mRate, 3.14159265f / 24.0f, 1e-6f);
            EXPECT_EQ(v.mTurret->mJoints[1].mAxis.y, -1.0f);
            EXPECT_NEAR(v.mTurret->mJoints[1].mMaximum, 3.14159265f / 4.0f, 1e-6f);
            EXPECT_NEAR(v.mTurret->mJoints[1].mMinimum, -3.14159265f / 12.0f, 1e-6f);
        }
        // Emptied before the next pass replaces the model this pass's vehicle was set up with.
        mVehicles.clear();
    }
}

TEST_F(SimVehicleSetUpTest, SeatsRunWithoutGapsWhileBothHelpersExist) {
    // Counting stops at the first number that lacks either helper. In the third case seat 2 is
    // complete but lies behind the gap, so only seat 0 counts; in the last, seat 1 is complete but
    // seat 0 is not, which leaves none.
    const struct {
        const char* name;
        std::vector<std::string> helpers;
        int32_t seats;
    } cases[] = {
        {"seat and eject 0 and 1", {"seat0", "eject0", "seat1", "eject1"}, 2},
        {"no eject for seat 1", {"seat0", "eject0", "seat1"}, 1},
        {"nothing for seat 1", {"seat0", "eject0", "seat2", "eject2"}, 1},
        {"no eject for seat 0", {"seat0", "seat1", "eject1"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VehTestNode body;
        // Each helper stands one unit further along x than the one before, so every eject point
        // lies in the +x direction from its seat, matching the direction expected below.
        float x = 1.0f;
        for (const std::string& h : c.helpers) {
            body.mHelpers[h] = KvVector3(x, 0.0f, 0.0f);
            x += 1.0f;
        }
        // Made without Make, as LoadSeats needs only a node. Being declared after body it is
        // destroyed first, so the node outlives it.
        SimVehicle v;
        v.LoadSeats(&body);
        ASSERT_EQ(v.GetSeatCount(), c.seats);
        for (int32_t s = 0; s < c.seats; ++s) {
            // Seat 0 is the driver's, and no other.
            EXPECT_EQ(v.mSeats[s].mDriverSeat, s == 0 ? 1 : 0);
            EXPECT_EQ(v.mSeats[s].mOccupied, 0);
            EXPECT_EQ(v.mSeats[s].mSeatDirection.x, 1.0f);
        }
    }
}

TEST_F(SimVehicleSetUpTest, TheKindSetsArmourAndHitPoints) {
    const struct {
        int32_t kind;
        float armour;
        float hitPoints;
    } cases[] = {{0, 500.0f, 20.0f},
                 {1, 500.0f, 20.0f},
                 {5, 500.0f, 20.0f},
                 {2, 1000.0f, 100.0f},
                 {6, 1000.0f, 100.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // The same file name is recorded anew with each kind, so the values match only if the
        // vehicle is built from the latest record.
        mData.Record("kind.vcl", c.kind);
        SimVehicle& v = Make<SimVehicle>("kind.vcl");
        EXPECT_EQ(v.mArmour, c.armour);
        EXPECT_EQ(v.mHitPoints, c.hitPoints);
    }
}

TEST_F(SimVehicleSetUpTest, TheCreationMessagePlacesTheVehicleWithItsHeading) {
    mData.Record("jeep.vcl", 0);
    SimVehicle& v = Make<SimVehicle>("jeep.vcl", KvVector3(4.0f, 6.0f, 0.0f), 3.14159265f / 2.0f);
    EXPECT_EQ(v.KvSimController::mName, KvString("Cargo Truck"));
    EXPECT_EQ(v.GetCompanyIndex(), 1);
    EXPECT_EQ(v.GetEntryIndex(), 3);
    ASSERT_NE(v.mRoom, nullptr);
    EXPECT_NE(v.mLevel, nullptr);
    EXPECT_EQ(v.mCurrentState.mPosition.y, 6.0f);
    // All three states must start alike, position and directions included, so that none of them
    // begins at the origin.
    for (const SimVehicleState* s : {&v.mReceivedState, &v.mCurrentState, &v.mPreviousState}) {
        EXPECT_EQ(s->mPosition.x, 4.0f);
        // The cosine of a float pi/2 is not quite 0, hence the tolerance.
        EXPECT_NEAR(s->mHeadingDir.x, 0.0f, 1e-6f);
        EXPECT_NEAR(s->mFacingDir.y, 1.0f, 1e-6f);
        // Exact, because the heading must arrive as a full float. Packed into a byte as in the
        // state message, pi/2 would scale to 63.75, go out as 63 and come back as about 1.552.
        EXPECT_EQ(s->mHeading, 3.14159265f / 2.0f);
    }
    // Has to refresh the direction along with the angle. At 0 cosine and sine are exact, so no
    // tolerance is needed.
    v.SetHeading(0.0f);
    EXPECT_EQ(v.mCurrentState.mHeadingDir.x, 1.0f);
    EXPECT_EQ(v.mCurrentState.mHeadingDir.y, 0.0f);
}

TEST_F(SimVehicleSetUpTest, AMissingRecordOrRoomKeepsTheVehicleOutOfTheWorld) {
    // No record of this name was made, so loading fails before the vehicle gets a room or a scene
    // node.
    SimVehicle& missing = Make<SimVehicle>("nope.vcl");
    EXPECT_TRUE(mLog.Contains("SimVehicle: Load: could not parse nope.vcl\n")) << mLog.Text();
    EXPECT_EQ(missing.mRoom, nullptr);
    EXPECT_EQ(missing.mSceneNode, nullptr);

    mData.Record("jeep.vcl", 0);
    // The record is good this time; only the position is at fault, as no room contains it.
    SimVehicle& outside = Make<SimVehicle>("jeep.vcl", KvVector3(50.0f, 50.0f, 0.0f));
    EXPECT_TRUE(mLog.Contains("Start room not found from position\n")) << mLog.Text();
    EXPECT_EQ(outside.mRoom, nullptr);
}

TEST_F(SimVehicleSetUpTest, AResetStopsTheWeaponPointsAndTakesTheModelsEffectsOutOfItsRoom) {
    VehicleFile& record = mData.Record("apc.vcl", 6);
    VehicleWeaponEntry gun;
    gun.mWeaponType = 0;
    gun.mWeaponFilename = KvString("mg.gun");
    record.mWeapons.Add(gun);
    mDisplay.mModel->mHelpers["WeaponFX0"] = KvVector3(1.0f, 0.0f, 1.5f);
    SimVehicle& v = Make<SimVehicle>("apc.vcl");
    // What the voxel queries and the emitter take of every vehicle.
    EXPECT_EQ(v.mCollisionTypeBits, 8u);
    // Stops the test on null, as the next line casts and dereferences the sound.
    ASSERT_NE(v.mSound, nullptr);
    EXPECT_EQ(static_cast<TsFakeSoundObject*>(v.mSound)->mMoveThreshold, 2.0f);
    ASSERT_EQ(v.mWeaponFx.GetCount(), 1);
    // The room is dereferenced after the reset to compare its render room.
    ASSERT_NE(v.mRoom, nullptr);

    // Two separate removals: the effect at the weapon's helper node, and those of the whole model,
    // which need the room they are in.
    v.ResetForMission();
    ASSERT_EQ(mEffects.mRemovedNodes.size(), 1u);
    EXPECT_EQ(mEffects.mRemovedNodes[0], v.mWeaponFx[0].mHelperNode);
    ASSERT_EQ(mEffects.mRemovedModels.size(), 1u);
    EXPECT_EQ(mEffects.mRemovedModels[0].first, v.mSceneNode);
    EXPECT_EQ(mEffects.mRemovedModels[0].second, v.mRoom->mRenderRoom);

    // Out of every room only the weapon points are stopped.
    v.SetRoom(nullptr);
    v.ResetForMission();
    // The lists keep growing across both resets, so 2 means one more node removal, and the 1 below
    // means no further model removal.
    EXPECT_EQ(mEffects.mRemovedNodes.size(), 2u);
    EXPECT_EQ(mEffects.mRemovedModels.size(), 1u);
}

} // namespace
