/*
 * Pins down the saved form of a soldier and a few lookups around it. The record tests compare
 * bytes with a layout written out by hand, then load them into a second soldier, patch single
 * fields to reach the limits, or drop trail points that have no level. The remaining tests cover
 * which member index a fire team accepts and what the name getters return without a behaviour, a
 * team or a valid value.
 */
#include "ai/soldier/ai_soldier.h"

#include <gtest/gtest.h>

#include <vector>

#include "ai/behaviors/stuck_behavior.h"
#include "ai/core/ai_behavior.h"
#include "ai/team/ai_fire_team.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/world/sim_scene_builder.h"
#include "world/scene/sim_scene.h"

namespace {

std::vector<uint8_t> SoldierRecordBytes(const AISoldier& soldier) {
    KvBinaryWriter out;
    soldier.Save(out);
    return out.Bytes();
}

// Hands back the same builder, so the scalar fields that follow a vector can be chained onto it.
TsBytes& SoldierRecordVector(TsBytes& bytes, float x, float y, float z) {
    return bytes.F32(x).F32(y).F32(z);
}

// Every saved field set to a value of its own, so a field written out of order shows.
void SoldierRecordFill(AISoldier& s) {
    s.mHumanObjectId = 41;
    s.mTeamIndex = 2;
    s.mWasActive = 0;
    s.mStuckTime = 0.5f;
    s.mFormationSlot = 5;
    s.mObstacleActive = 1;
    s.mObstaclePoint = KvVector3(1, 2, 3);
    s.mObstacleRadius = 0.75f;
    s.mDesiredDir = KvVector3(0, 1, 0);
    s.mTurnRate = 2.0f;
    s.mLookHold = 1.5f;
    s.mLookUntil = 7.0f;
    s.mLookMaxYaw = 0.25f;
    s.mLookBase = KvVector3(0, -1, 0);
    s.mLooking = 1;
    s.mLookOnce = 1;
    s.mHoldLook = 1;
    s.mBehaviorPoint = KvVector3(4, 5, 6);
    s.mBehaviorFlag = 3;
    s.mHoldingSpot = 0;
    s.mSpotPoint = KvVector3(7, 8, 9);
    s.mSpotFlag = 2;
    s.mGoal = KvVector3(10, 11, 12);
    s.mNearMissCount = 4;
    s.mNearMissTime = 3.25f;
    s.mSurrendered = 1;
    s.mAlertLocked = 0;
    s.mStanceLocked = 1;
    s.mGaitLocked = 0;
    s.mItemLocked = 1;
    s.mSuspended = 0;
    s.mGrenadesAllowed = 0;
    s.mWantZoom = 1;
    s.mAvoiding = 1;
    s.mFidgetDelay = 12.5f;
    s.mSpecialIdle = 1;
    s.mSpecialIdleMotion = 77;
    s.mGlanceTime = 2.5f;
    s.mThreatTime = 6.5f;
    s.mThreatId = 19;
    s.mThreatPoint = KvVector3(13, 14, 15);
    s.mSuppressionLevel = 2;
    s.mSuppression = 0.625f;
    s.mTemperament = 0.125f;
    s.mPassPriority = 103;
    s.mAssignedPositionId = 8;
    s.mMoveDir = KvVector3(-1, 0, 0);
    s.mPrevBodyPoint = KvVector3(16, 17, 18);
}

// Both halves are needed. A round trip alone would still pass if Save and Load swapped the same
// two fields, so the bytes are first compared with the expected layout.
TEST(AISoldierRecordTest, TheRecordWritesItsFieldsInOrderAndReadsBackToTheSameBytes) {
    TsLogCapture log;
    AISoldier soldier;
    SoldierRecordFill(soldier);
    TsBytes expected;
    expected.U32(0).U16(0); // no name, an empty behaviour stack
    expected.I32(41).I32(2).U8(0).F32(0.5f).U32(5).U8(1);
    SoldierRecordVector(expected, 1, 2, 3).F32(0.75f);
    SoldierRecordVector(expected, 0, 1, 0).F32(2.0f).F32(1.5f).F32(7.0f).F32(0.25f);
    SoldierRecordVector(expected, 0, -1, 0).U8(1).U8(1).U8(1);
    SoldierRecordVector(expected, 4, 5, 6).U8(3).U8(0);
    SoldierRecordVector(expected, 7, 8, 9).U8(2).U8(0);
    SoldierRecordVector(expected, 10, 11, 12).I32(4).F32(3.25f);
    // The seven raw bytes are the flags from mSurrendered to mGrenadesAllowed, in the order
    // SoldierRecordFill sets them.
    expected.Raw({1, 0, 1, 0, 1, 0, 0}).U8(1).U8(1).F32(12.5f).U8(1).I32(77).F32(2.5f).F32(6.5f).I32(19);
    SoldierRecordVector(expected, 13, 14, 15).I32(2).F32(0.625f).F32(0.125f).I32(103).I32(8);
    // The zero after the movement direction is the trail count, so no trail points stand between
    // it and the previous body point.
    SoldierRecordVector(expected, -1, 0, 0).I32(0);
    SoldierRecordVector(expected, 16, 17, 18);
    // The senses: no delay drawn, for no alertness, and no contacts.
    expected.F32(-1.0f).I32(-1).I32(0);
    // The weapon choice: the general firearm, not ready, rapid fire preferred.
    expected.I32(1).U8(0).U8(1).U8(0).U8(0);

    const std::vector<uint8_t> bytes = SoldierRecordBytes(soldier);
    ASSERT_EQ(bytes, std::vector<uint8_t>(expected.Data(), expected.Data() + expected.Size()));
    // With an empty name, an empty stack, no trail and no contacts, nothing of variable length is
    // left: 6 bytes of header, 199 up to the trail count, 4 for the count, 12 for the body point,
    // 12 for the senses and 8 for the weapon choice make 241. A field added to the record changes
    // this minimum too.
    EXPECT_EQ(bytes.size(), AISoldier::kMinRecordSize);

    AISoldier back;
    KvBinaryReader in(bytes.data(), bytes.size(), "soldier.sav");
    back.Load(in);
    // AtEnd matters as much as Ok: it shows that Load consumed exactly what Save wrote, so data
    // saved after a soldier would still line up.
    ASSERT_TRUE(in.Ok() && in.AtEnd()) << log.Text();
    EXPECT_EQ(SoldierRecordBytes(back), bytes);
}

TEST(AISoldierRecordTest, TrailPointsWithoutALevelUnderThemAreDroppedInOrder) {
    TsLogCapture log;
    // The scene has to stand before Load, because each trail point needs a level found under it
    // again.
    TsBuiltScene scene(TsBoxRoomScene(), true);
    AISoldier soldier;
    // The box's floor is 10 x 10 at z 0; x 50 lies off every level.
    const std::vector<KvVector3> trail = {{1, 1, 0},  {50, 1, 0}, {2, 2, 0}, {3, 3, 0},
                                          {50, 5, 0}, {4, 4, 0},  {5, 5, 0}};
    soldier.mTrailCount = 7;
    for (size_t i = 0; i < trail.size(); ++i) {
        soldier.mTrailPoints[i] = trail[i];
    }
    // The point 60, 60 is outside the box's floor as well, so a held spot is saved along with the
    // trail and must not make the load fail.
    soldier.mHoldingSpot = 1;
    soldier.mSpotLevel = gKvSimScene->FindLevelAt(KvVector3(60, 60, 1));
    const std::vector<uint8_t> bytes = SoldierRecordBytes(soldier);

    AISoldier back;
    KvBinaryReader in(bytes.data(), bytes.size(), "soldier.sav");
    back.Load(in);
    ASSERT_TRUE(in.Ok()) << log.Text();
    // The points at indexes 1 and 4 go and the others close up, so 7 becomes 5 and the order
    // stays.
    ASSERT_EQ(back.GetTrailCount(), 5);
    const std::vector<KvVector3> kept = {{1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 4, 0}, {5, 5, 0}};
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(back.GetTrailPoint(i).x, kept[static_cast<size_t>(i)].x) << i;
        EXPECT_NE(back.GetTrailLevel(i), nullptr) << i;
    }
}

TEST(AISoldierRecordTest, ACountOrSlotBeyondItsTableFailsTheLoadWithALogLine) {
    struct Case {
        const char* what;
        // The 6 in each offset is the empty name's four bytes and the empty stack's two. The 13 is
        // 4 + 4 + 1 + 4 for id, team, active flag and stuck time. Inserting a field before either
        // target shifts these offsets.
        size_t offset;
        uint32_t value;
        bool loads;
    };
    // Offsets from the record's start: the formation slot follows the id, team, active flag and
    // stuck time; the trail count follows everything up to the movement direction.
    const Case cases[] = {
        {"slot 5", 6 + 13, 5, true},
        {"slot 6", 6 + 13, 6, false},
        {"slot huge", 6 + 13, 0xFFFFFFFFu, false},
        {"trail 7", 6 + 199, 7, true},
        {"trail 8", 6 + 199, 8, false},
        {"trail -1", 6 + 199, 0xFFFFFFFFu, false},
    };
    for (const Case& c : cases) {
        TsLogCapture log;
        AISoldier soldier;
        // The record really holds seven points, so the case that writes 7 again stays consistent
        // and loads.
        soldier.mTrailCount = 7;
        std::vector<uint8_t> bytes = SoldierRecordBytes(soldier);
        for (int i = 0; i < 4; ++i) {
            // The value is written low byte first, so 6 becomes 06 00 00 00.
            bytes[c.offset + static_cast<size_t>(i)] = static_cast<uint8_t>(c.value >> (8 * i));
        }
        AISoldier back;
        KvBinaryReader in(bytes.data(), bytes.size(), "soldier.sav");
        back.Load(in);
        EXPECT_EQ(in.Ok(), c.loads) << c.what;
        // These two limits are checked for the failing cases as well: a refused record must not
        // leave behind an index or count beyond its table.
        EXPECT_LT(back.mFormationSlot, AISoldier::kFormationSlots) << c.what;
        EXPECT_LE(back.GetTrailCount(), AISoldier::kTrailSize) << c.what;
        EXPECT_EQ(log.Contains("KvBinaryReader: damaged AISoldier"), !c.loads) << c.what << log.Text();
    }
}

TEST(AISoldierRecordTest, OnlyTheNextMemberIndexMakesASoldier) {
    AIFireTeam team;
    // The team is empty, so only index 0 can be next; 1 would leave a gap and -1 is no index.
    EXPECT_EQ(team.AddSoldier(0, 1, KvString("b"), 5), nullptr);
    EXPECT_EQ(team.AddSoldier(0, -1, KvString("b"), 5), nullptr);
    AISoldier* first = team.AddSoldier(2, 0, KvString("a"), 4);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->mHumanObjectId, 4);
    EXPECT_EQ(first->mTeamIndex, 2);
    EXPECT_EQ(first->mFireTeam, &team);
    // Index 0 is taken by now, and asking for it again neither replaces the first soldier nor adds
    // one.
    EXPECT_EQ(team.AddSoldier(0, 0, KvString("c"), 6), nullptr);
    EXPECT_NE(team.AddSoldier(0, 1, KvString("d"), 6), nullptr);
    EXPECT_EQ(team.GetMemberCount(), 2);
}

TEST(AISoldierRecordTest, TheNamesAnswerForAnEmptyStackAndAMissingTeam) {
    AISoldier soldier;
    EXPECT_EQ(soldier.GetBehaviorName(), KvString("* empty *"));
    soldier.mBehaviors->PushFront(new StuckBehavior());
    EXPECT_EQ(soldier.GetBehaviorName(), KvString("* empty *")) << "type 54 until the stack has run";
    // The name follows mBehaviorType, not the stack itself. AISoldier::Update refreshes that field
    // just before it runs the stack, and the test sets it by hand.
    soldier.mBehaviorType = 7;
    EXPECT_EQ(soldier.GetBehaviorName(), KvString("Stuck"));
    EXPECT_EQ(AISoldier::GetBehaviorTypeName(53), KvString("TeamDefendZone"));
    EXPECT_EQ(soldier.GetAdvanceModeName(), KvString("* poo! *"));
    EXPECT_EQ(soldier.GetSuppressionName(), KvString("* poo! *"));
    AIFireTeam team;
    soldier.mFireTeam = &team;
    team.mMovementROE = 2;
    soldier.mSuppressionLevel = 3;
    EXPECT_EQ(soldier.GetAdvanceModeName(), KvString("Advance At All Costs"));
    EXPECT_EQ(soldier.GetSuppressionName(), KvString("kDefinitelySuppressed"));
    EXPECT_EQ(AISoldier::GetCombatROEName(9), KvString("invalid"));
}

} // namespace
