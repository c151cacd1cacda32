/*
 * Checks how a soldier's body settles into its surroundings: tilting with the floor, carrying its
 * limb points, climbing a ledge, being blocked by a wall, sitting in a seat and manning a gun.
 * Tests that need special ground build the scene before the soldier under test, which At then
 * creates with its collision bounds and body points already refreshed. Tables of cases put values
 * on both sides of a limit, so a shifted threshold or blend rate fails a row. The seat and gun
 * tests instead take one soldier through a sequence, each step starting from what the last one
 * left.
 */
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "testsupport/objects/sim_human_test_fixture.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"

namespace {

constexpr float kBodyDegree = kPi / 180.0f;

// One room whose floor rises along +x at `degrees` from z 0 at x 0.
TsMapScene BodySlopeScene(float degrees) {
    TsMapScene scene = TsFlatRoomScene("slope", 0, 0, 10, 10, {});
    const float slope = std::tan(degrees * kBodyDegree);
    for (KvVector3& vertex : scene.mRooms[0].mMeshes[0].mVertices) {
        vertex.z = vertex.x * slope;
    }
    // The volume's top has to clear the highest floor edge, at x 10, by 2. At 20 degrees the slope
    // is 0.364, so the top goes to about 5.64.
    scene.mRooms[0].mRecord.mLevels[0].mVolumes[0].mMax.z = 10.0f * slope + 2.0f;
    return scene;
}

float TiltAngle(const KvQuaternion& q) {
    // A quaternion and its negation are the same rotation, hence the absolute value, and dividing
    // by the length allows for one that is not quite unit. A tilt of 20 degrees has w = cos(10
    // degrees), which comes back as 20 degrees in radians.
    const float w = std::fabs(q.w) / std::sqrt(KvQuaternion::Dot(q, q));
    // Rounding can leave w a hair above 1, where acos gives NaN, so it is capped.
    return 2.0f * std::acos(std::fmin(w, 1.0f));
}

class SimHumanBodyTest : public SimHumanTest {
protected:
    std::unique_ptr<SimHuman> At(const KvVector3& position, float heading, bool player = false) {
        HumanCreation creation;
        creation.mPosition = position;
        creation.mHeading = heading;
        creation.mPlayer = player;
        auto human = Make(10, 0, creation);
        human->UpdateCollisionBounds();
        human->UpdateBodyPoints();
        return human;
    }
};

TEST_F(SimHumanBodyTest, TheGroundStepBlendsTheTiltATenthOfTheWayTowardTheSlopeEachStep) {
    struct Case {
        const char* what;
        float degrees;
        int steps;
        float lowest;
        float highest;
    };
    // A tenth of the remaining angle per step leaves 0.9^n of it after n steps. That makes 0.891
    // of the slope after 21 steps and 0.902 after 22, so the two rows sit on either side of 0.9
    // and pin the rate. After 200 steps the remainder is negligible.
    const Case cases[] = {
        {"flat ground", 0.0f, 30, 0.0f, 0.0f},
        {"20 degrees, 21 steps", 20.0f, 21, 0.85f, 0.9f},
        {"20 degrees, 22 steps", 20.0f, 22, 0.9f, 0.95f},
        {"20 degrees, 200 steps", 20.0f, 200, 0.999f, 1.001f},
    };
    for (const Case& c : cases) {
        TsBuiltScene scene(BodySlopeScene(c.degrees), true);
        // Floor height under x 5, about 1.82 at 20 degrees, so the soldier starts on the slope and
        // not under or above it.
        const float z = 5.0f * std::tan(c.degrees * kBodyDegree);
        auto human = At(KvVector3(5.0f, 5.0f, z), 0.0f);
        ASSERT_NE(human->mLevel, nullptr) << c.what;
        EXPECT_EQ(TiltAngle(human->GetGroundTilt()), 0.0f) << c.what << ": identity at creation";
        for (int i = 0; i < c.steps; ++i) {
            human->UpdateGroundOrientation();
        }
        // On a slope this is the share of the full tilt reached. Flat ground would divide by zero,
        // so there the bare angle is used and must itself be 0.
        const float fraction = c.degrees > 0.0f
                                   ? TiltAngle(human->GetGroundTilt()) / (c.degrees * kBodyDegree)
                                   : TiltAngle(human->GetGroundTilt());
        EXPECT_GE(fraction, c.lowest - 1e-4f) << c.what;
        EXPECT_LE(fraction, c.highest + 1e-4f) << c.what;
        // Up-slope ahead: the body leans back against the rise.
        KvVector3 up;
        human->GetWorldOrientation().RotateVector(up, KvVector3(0.0f, 0.0f, 1.0f));
        // Only the 200-step row has reached the full slope, so only there can the up vector be
        // compared with it: x is -sin(20 degrees), about -0.342.
        if (c.steps == 200 && c.degrees > 0.0f) {
            EXPECT_NEAR(up.x, -std::sin(c.degrees * kBodyDegree), 1e-3f) << c.what;
            EXPECT_NEAR(up.y, 0.0f, 1e-4f) << c.what;
        }
        human->UpdateUprightOrientation();
        // Multiplying the fraction by the slope restores the angle before the upright step. On
        // flat ground the product is 0, which leaves just the tolerance as the limit.
        EXPECT_LT(TiltAngle(human->GetGroundTilt()), fraction * c.degrees * kBodyDegree + 1e-6f)
            << c.what << ": the upright step blends back";
    }
}

TEST_F(SimHumanBodyTest, TheBodyPointsFollowTheBonesTurnedWithTheBody) {
    auto human = At(KvVector3(5.0f, 5.0f, 0.0f), kHalfPi);
    human->UpdateUprightOrientation();
    // At has already taken the points once; they are taken again so that they match the
    // orientation set by the upright step.
    human->UpdateBodyPoints();
    // Facing +y, the right side of the body is +x; the hand hangs lower than the biceps.
    const KvVector3 rightBicep = human->mLimbPoints[0];
    const KvVector3 leftBicep = human->mLimbPoints[1];
    // The order of the limb points is not symmetrical: the biceps run right then left, the hands
    // left then right.
    const KvVector3 leftHand = human->mLimbPoints[2];
    const KvVector3 rightHand = human->mLimbPoints[3];
    EXPECT_GT(rightBicep.x, 5.1f);
    EXPECT_LT(leftBicep.x, 4.9f);
    EXPECT_LT(leftHand.z, leftBicep.z);
    EXPECT_GT(rightHand.x, 5.1f);
    EXPECT_NEAR(human->GetSightPoint().x, 5.0f, 1e-4f);
    EXPECT_GT(human->GetSightPoint().z, rightBicep.z);
    EXPECT_GT(human->GetViewPoint().z, 0.5f) << "the spine point";
    EXPECT_LT(human->GetViewPoint().z, rightBicep.z);
}

TEST_F(SimHumanBodyTest, ALedgeAheadIsClimbedOnlyAtAHeightTheClimbsReach) {
    struct Case {
        float height;
        int32_t result;
        float offset;
    };
    // Heights 1.1 and 0.9 give different climbs but the same 0.1 of extra height, so the offset
    // cannot be the ledge height less one common base. The last two rows lie just outside the
    // reach, below and above.
    const Case cases[] = {
        {1.1f, 1, 0.1f},
        {0.9f, 2, 0.1f},
        {0.75f, 0, 0.0f},
        {1.3f, 0, 0.0f},
    };
    for (const Case& c : cases) {
        TsBuiltScene scene(TsLedgeScene(c.height), true);
        // On the low floor at x 5.5, facing the ledge's edge at x 5.
        auto human = At(KvVector3(5.5f, 5.0f, 0.0f), kPi);
        // A value no climb yields, so the 0.1 expected below must have been written by TestClimb.
        human->GetMotion().mClimbExtraHeight = -1.0f;
        EXPECT_EQ(human->TestClimb(), c.result) << c.height;
        if (c.result != 0) {
            EXPECT_NEAR(human->GetMotion().mClimbExtraHeight, c.offset, 1e-4f) << c.height;
        }
    }
}

TEST_F(SimHumanBodyTest, AWallLeavesNoRoomToClimbOnto) {
    // A wall 0.3 behind the ledge's edge stands where the soldier would climb to.
    TsMapScene description = TsLedgeScene(1.1f);
    // The ledge is 1.1 high, which the previous test shows can be climbed from this same spot, so
    // the wall alone accounts for the refusal.
    description.mRooms[0].mWalls.push_back(TsWall({4.7f, 0.0f}, {4.7f, 10.0f}, {1.0f, 0.0f}, 0.0f, 3.0f));
    TsBuiltScene scene(description, true);
    auto human = At(KvVector3(5.5f, 5.0f, 0.0f), kPi);
    EXPECT_EQ(human->TestClimb(), 0);
}

TEST_F(SimHumanBodyTest, TheObstructionLevelGrowsAsTheWallAheadOfTheNeckComesNearer) {
    struct Case {
        float ahead;
        int32_t level;
    };
    const Case cases[] = {{0.5f, 3}, {0.8f, 2}, {1.0f, 1}, {1.3f, 0}};
    for (const Case& c : cases) {
        auto probe = At(KvVector3(2.0f, 5.0f, 0.0f), 0.0f);
        // The neck does not stand exactly over the soldier's position, so a first soldier is
        // created just to measure it. The wall can then be placed at an exact distance ahead of
        // the neck.
        const float neckX = probe->GetBonePosition(SimHuman::kHumanBoneNeckId).x;
        // The probe has to go before the real soldier is created, since At gives both the id 10.
        probe.reset();
        const float x = neckX + c.ahead;
        TsBuiltScene scene(
            TsFlatRoomScene("hall", 0, 0, 10, 10, {TsWall({x, 0.0f}, {x, 10.0f}, {-1.0f, 0.0f}, 0.0f, 3.0f)}),
            true);
        auto human = At(KvVector3(2.0f, 5.0f, 0.0f), 0.0f);
        // Neither expected result is 9, so the check below proves that the flag is written for a
        // clear path as well as for a blocked one.
        human->mState.mPostureFlag = 9;
        EXPECT_EQ(human->GetObstructionLevel(), c.level) << c.ahead;
        EXPECT_EQ(human->mState.mPostureFlag, c.level != 0 ? 1 : 0) << c.ahead;
        human->ForceObstruction(true);
        EXPECT_TRUE(human->IsObstructionForced());
        // Forcing overrides the measured distance: even the wall at 1.3, which measures 0, now
        // reports 3.
        EXPECT_EQ(human->GetObstructionLevel(), 3) << c.ahead << ", forced";
        human->ForceObstruction(false);
        EXPECT_FALSE(human->IsObstructionForced());
    }
}

TEST_F(SimHumanBodyTest, TakingTurningAndLeavingASeat) {
    auto human = At(KvVector3(5.0f, 5.0f, 0.0f), 0.0f);
    KvSimLevel* level = human->mLevel;
    ASSERT_NE(level, nullptr);
    human->mState.mLookYaw = 0.3f;
    human->mState.UpdateLookDirection();
    // Set once, before the first step, so entering the seat has to clear them and the later steps
    // have to leave them clear.
    human->mState.mActionFlags = SimHuman::kInputForward | SimHuman::kInputRun | SimHuman::kInputShuffle;
    human->mState.mItemFlags = SimHuman::kActionTrigger;

    struct Step {
        const char* what;
        int op; // 0 enter, 1 turn the seat, 2 leave
        float yaw;
        bool keepAim;
        float lookYawBefore;
        float facingAfter;
        float aimAfter;
        int32_t posture;
        uint8_t inVehicle;
    };
    const Step steps[] = {
        {"enter, facing +y", 0, kHalfPi, true, -1.0f, kHalfPi, kHalfPi, 3, 1},
        {"the seat turns a quarter, the aim turns with it", 1, kPi, false, -1.0f, kPi, kPi, 3, 1},
        {"the seat turns again from an aim of its own", 1, kPi + kHalfPi, false, 3.5f, kPi + kHalfPi,
         3.5f + kHalfPi, 3, 1},
        {"keep-aim takes the seat's facing", 1, 0.0f, true, -1.0f, 0.0f, 0.0f, 3, 1},
        {"leave towards -y", 2, kPi + kHalfPi, false, -1.0f, kPi + kHalfPi, kPi + kHalfPi, 0, 0},
    };
    for (const Step& s : steps) {
        // A negative value keeps the aim left by the previous step. The third row sets 3.5
        // instead, and a quarter turn of the seat must carry it to 3.5 + 1.571 = 5.071.
        if (s.lookYawBefore >= 0.0f) {
            human->mState.mLookYaw = s.lookYawBefore;
            human->mState.UpdateLookDirection();
        }
        const KvQuaternion rotation(KvVector3(0.0f, 0.0f, 1.0f), s.yaw);
        const KvVector3 seat(4.0f, 4.0f, 1.0f);
        if (s.op == 0) {
            human->EnterSeat(seat, rotation, level, 44);
        } else if (s.op == 1) {
            human->SetSeatTransform(seat, rotation, s.keepAim);
        } else {
            // The exit direction also points 0.3 upwards, which must not disturb the heading taken
            // from its x and y.
            human->ExitSeat(KvVector3(std::cos(s.yaw), std::sin(s.yaw), 0.3f), KvVector3(6.0f, 6.0f, 0.0f),
                            level);
        }
        // The heading is compared without wrapping, so three quarters of a turn has to read 4.712
        // and not -1.571.
        EXPECT_NEAR(human->mState.mHeading, s.facingAfter, 1e-4f) << s.what;
        EXPECT_NEAR(human->mState.mLookYaw, SimHumanState::WrapYaw(s.aimAfter), 1e-4f) << s.what;
        EXPECT_EQ(human->GetPosture(), s.posture) << s.what;
        EXPECT_EQ(human->GetMotion().mPosture, s.posture) << s.what;
        EXPECT_EQ(human->mInVehicle, s.inVehicle) << s.what;
        EXPECT_EQ(human->mVehicleId, s.inVehicle ? 44 : -1) << s.what;
        EXPECT_EQ(human->mState.mActionFlags &
                      (SimHuman::kInputMoving | SimHuman::kInputRun | SimHuman::kInputShuffle),
                  0)
            << s.what;
        EXPECT_EQ(human->mState.mItemFlags & SimHuman::kActionTrigger, 0) << s.what;
    }
    EXPECT_EQ(human->GetPosition().x, 6.0f) << "placed where it got out";
    // Still the facing of the last seat turn, yaw 0. Leaving towards -y does not overwrite it.
    EXPECT_EQ(human->mSeatFacing.x, 1.0f);
    EXPECT_EQ(human->mLevel, level);
}

TEST_F(SimHumanBodyTest, AMannedGunPlacesTheSoldierAndALeaveRequestGoesToTheServer) {
    mGroups.mLocal = 0;
    // The server is put in slot 0, which is the recipient bit the leave request is checked for at
    // the end.
    mGroups.mServer = 0;
    auto human = At(KvVector3(5.0f, 5.0f, 0.0f), 0.0f);
    HumanTestGun gun;
    gun.SetId(78);
    gun.mManningPosition = KvVector3(3.0f, 4.0f, 0.0f);
    gun.mFacing = KvVector3(0.0f, -1.0f, 0.0f);
    mObjects.Add(78, &gun);

    KvGameMessage* none = KvGameMessage::Create(kMsgID_MountGun);
    none->AddLong(10);
    none->AddLong(79);
    // Delivery succeeds although object 79 does not exist: the soldier gets the message, logs the
    // bad target and stays without a gun.
    EXPECT_TRUE(mObjects.Deliver(none));
    none->RemoveRef();
    EXPECT_EQ(human->mMannedGun, nullptr);
    EXPECT_TRUE(mLog.Contains(
        "SimHuman::ManGun: game object id 10 was told to man object 79, which is no mounted gun"))
        << mLog.Text();

    human->RequestLeaveGun();
    EXPECT_EQ(mMessages.Count(kMsgID_LeaveGun), 0u) << "no gun, no request";

    KvGameMessage* man = KvGameMessage::Create(kMsgID_MountGun);
    man->AddLong(10);
    man->AddLong(78);
    EXPECT_TRUE(mObjects.Deliver(man));
    man->RemoveRef();
    EXPECT_EQ(human->mMannedGun, &gun);
    EXPECT_EQ(gun.mManner, human.get());
    EXPECT_EQ(human->GetPosition().x, 3.0f);
    // The gun faces -y, which as a heading is three quarters of a turn, 4.712.
    EXPECT_NEAR(human->mState.mHeading, kPi + kHalfPi, 1e-5f);
    EXPECT_NEAR(human->GetAimDirection().y, -1.0f, 1e-5f);
    EXPECT_TRUE(human->mItemActions[SimHuman::kItemPress] == &SimHuman::PressGunTrigger);

    human->RequestLeaveGun();
    const std::vector<const TsRecordedMessage*> leave = mMessages.WithId(kMsgID_LeaveGun);
    ASSERT_EQ(leave.size(), 1u);
    EXPECT_EQ(leave[0]->Param(0)->GetLong(), 10);
    EXPECT_EQ(leave[0]->message->GetRecipients(), KvSlotBit(0)) << "the server's slot";
    // The gun is declared after the soldier and so is destroyed first; clearing the pointer keeps
    // the soldier from outliving a gun it still refers to.
    human->mMannedGun = nullptr;
}

} // namespace
