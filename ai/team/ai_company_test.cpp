/*
 * Builds small command trees through the AI manager, saves them to bytes and reads them back,
 * checking the append rule, the exact record layout and the handling of damaged input. The fixture
 * installs an object factory and an AI manager as globals, since loading behaviours and units
 * depends on them. Many checks compare whole saved byte strings, which covers written fields
 * without naming them one by one. Separate managers are used as the source or target of a load,
 * while the global one stays the fixture's own.
 */
#include "ai/team/ai_company.h"

#include <gtest/gtest.h>

#include <vector>

#include "ai/behaviors/flee_behavior.h"
#include "ai/behaviors/location_behavior.h"
#include "ai/behaviors/team_path_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/objects/object_factory.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/recording_message_mgr.h"

namespace {

class AICompanyTest : public ::testing::Test {
protected:
    void SetUp() override {
        mPreviousFactory = gKvObjectFactory;
        // The factory is in place before the AI manager is initialised, and both calls must return
        // 0 for a test to go on.
        gKvObjectFactory = &mFactory;
        ASSERT_EQ(mFactory.Initialize(), 0);
        gOruAIMgr = &mAI;
        ASSERT_EQ(mAI.Initialize(), 0);
    }
    void TearDown() override {
        // The globals are reset here because the objects they point to are fixture members,
        // destroyed soon after TearDown.
        gOruAIMgr = nullptr;
        gKvObjectFactory = mPreviousFactory;
    }
    static std::vector<uint8_t> Saved(const OruAIMgr& ai) {
        KvBinaryWriter out;
        ai.Write(out);
        return out.Bytes();
    }
    // Two sides: soldiers in two teams with behaviours, and one vehicle AI of each variant.
    void BuildTree(OruAIMgr& ai) {
        // Parents must exist before their children: company, then platoon, then team, then
        // soldier. The leading arguments are the indices on the way down, and a wrong one gives
        // null, which ends the build.
        ASSERT_NE(ai.AddCompanyAI(0, KvString("Alpha Company")), nullptr);
        ASSERT_NE(ai.AddCompanyAI(1, KvString("Opposing Force")), nullptr);
        ASSERT_NE(ai.AddPlatoonAI(0, 0, KvString("First Platoon")), nullptr);
        ASSERT_NE(ai.AddFireTeamAI(0, 0, 0, KvString("Alpha Team"), false), nullptr);
        AIFireTeam* bravo = ai.AddFireTeamAI(0, 0, 1, KvString("Bravo Team"), true);
        ASSERT_NE(bravo, nullptr);
        ASSERT_NE(ai.AddSoldierAI(0, 0, 0, 0, KvString("Team Leader"), 7), nullptr);
        ASSERT_NE(ai.AddSoldierAI(0, 0, 1, 0, KvString("Rifleman"), 8), nullptr);
        auto* path = new TeamPathBehavior();
        path->mWaypoints = {KvVector3(1.0f, 2.0f, 3.0f)};
        path->mLoop = 1;
        // The path goes in before the location behaviour, so it ends up on top with the other as
        // its next. The read-back test follows that link.
        bravo->GetBehaviors()->PushBack(path);
        bravo->GetBehaviors()->PushBack(ai.GetLocationBehavior());
        bravo->SetOrderedCombatROE(2);
        ai.GetSoldierAI(0, 0, 1, 0)->GetBehaviors()->PushFront(new FleeBehavior());
        ASSERT_NE(ai.AddVehicleAI(1, 0, KvString("truck"), 40), nullptr);
        ASSERT_NE(ai.AddVehicleAIOfKind5(1, 1, KvString("heli"), 41), nullptr);
    }

    KvObjectFactory mFactory;
    KvObjectFactory* mPreviousFactory = nullptr;
    TsRecordingMessageMgr mMessages;
    TsLogCapture mLog;
    OruAIMgr mAI;
};

TEST_F(AICompanyTest, UnitsJoinOnlyAtTheEndOfTheirList) {
    AICompany company;
    // The list is empty, so only index 0 could be accepted.
    EXPECT_EQ(company.AddPlatoon(3, 1, KvString("early")), nullptr);
    AIPlatoon* first = company.AddPlatoon(3, 0, KvString("first"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(company.AddPlatoon(3, 1, KvString("second")), nullptr);
    // The company number 3 is merely stored as the parent; it plays no part in where the platoon
    // goes.
    EXPECT_EQ(first->mParentIndex, 3);
    EXPECT_EQ(company.GetPlatoon(1)->mParentIndex, 3);
    // A platoon index at or beyond the platoon count names no platoon.
    EXPECT_EQ(company.AddFireTeam(2, 0, KvString("nowhere"), true), nullptr);
    EXPECT_EQ(company.AddSoldier(-1, 0, 0, KvString("nowhere"), 9), nullptr);
    AIFireTeam* team = company.AddFireTeam(1, 0, KvString("team"), true);
    ASSERT_NE(team, nullptr);
    EXPECT_EQ(team->mParentIndex, 1);
    // Member 1 is refused while the team is empty, and the refusal leaves nothing behind, so
    // member 0 can still join right after.
    EXPECT_EQ(company.AddSoldier(1, 0, 1, KvString("gap"), 9), nullptr);
    EXPECT_NE(company.AddSoldier(1, 0, 0, KvString("leader"), 9), nullptr);
    EXPECT_EQ(company.GetPlatoon(1)->GetChild(0), team);
    EXPECT_EQ(team->GetChild(1), nullptr);
    EXPECT_EQ(company.AddVehicleAI(3, 1, KvString("skips"), 4), nullptr);
}

TEST_F(AICompanyTest, AnEmptyCompanySavesItsCommonPartAndTwoZeroCounts) {
    ASSERT_NE(mAI.AddCompanyAI(0, KvString("Co")), nullptr);
    // Company count; name "Co" (capacity 3); empty stack; no platoons; no vehicles.
    const std::vector<uint8_t> expected = {0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 'C',  'o', 0x00,
                                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    // The 21 bytes are 4 for the company count, 4 for the name's length, 3 for the name with its
    // closing zero, 2 for the empty stack and 4 for each of the two counts.
    EXPECT_EQ(Saved(mAI), expected);

    OruAIMgr fresh;
    KvBinaryReader in(expected.data(), expected.size());
    fresh.Read(in);
    ASSERT_TRUE(in.Ok());
    ASSERT_EQ(fresh.GetCompanyCount(), 1);
    EXPECT_TRUE(fresh.GetCompanyAI(0)->GetName().EqualsChars("Co"));
    EXPECT_TRUE(fresh.GetCompanyAI(0)->GetBehaviors()->IsEmpty());
}

TEST_F(AICompanyTest, AWholeTreeReadsBackAsItWasWritten) {
    BuildTree(mAI);
    const std::vector<uint8_t> saved = Saved(mAI);
    // The soldier record: common part, then the human's object id and the soldier's own fields.
    KvBinaryWriter soldier;
    mAI.GetSoldierAI(0, 0, 0, 0)->Save(soldier);
    // The length 0x0C is 12: the eleven characters of the name and its closing zero. Two bytes of
    // empty stack follow, then the object id 7, which makes 4 + 12 + 2 + 4 = 22 bytes.
    const std::vector<uint8_t> head = {0x0C, 0x00, 0x00, 0x00, 'T',  'e',  'a',  'm',  ' ',  'L',  'e',
                                       'a',  'd',  'e',  'r',  0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00};
    // The minimum size is that of a nameless soldier with no behaviours, so this record exceeds it
    // by just the 12 name bytes.
    ASSERT_EQ(soldier.Bytes().size(), AISoldier::kMinRecordSize + 12);
    EXPECT_EQ(std::vector<uint8_t>(soldier.Bytes().begin(), soldier.Bytes().begin() + 22), head);

    OruAIMgr fresh;
    KvBinaryReader in(saved.data(), saved.size());
    fresh.Read(in);
    ASSERT_TRUE(in.Ok()) << mLog.Text();
    // Reaching the end shows that Load consumed as many bytes as Save wrote; a mismatch would
    // shift whatever follows this section.
    EXPECT_TRUE(in.AtEnd());
    // Saving the copy again and comparing covers the written fields at once; the checks below name
    // a few so that a failure is easier to place.
    EXPECT_EQ(Saved(fresh), saved);
    ASSERT_NE(fresh.GetFireTeamAI(0, 0, 1), nullptr);
    EXPECT_EQ(fresh.GetFireTeamAI(0, 0, 1)->mOrderedCombatROE, 2);
    EXPECT_EQ(fresh.GetFireTeamAI(0, 0, 1)->mAutonomous, 1);
    auto* path = dynamic_cast<TeamPathBehavior*>(fresh.GetFireTeamAI(0, 0, 1)->GetBehaviors()->GetTop());
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->mLoop, 1);
    ASSERT_EQ(path->mWaypoints.size(), 1u);
    EXPECT_FLOAT_EQ(path->mWaypoints[0].z, 3.0f);
    // The behaviour was read by the other manager, yet its pool is that of the fixture's manager,
    // the one the global pointer names.
    EXPECT_EQ(dynamic_cast<LocationBehavior*>(path->mNext)->mPool, mAI.GetLocationPool());
    const AICompany* side = fresh.GetCompanyAI(1);
    ASSERT_EQ(side->GetVehicleCount(), 2);
    // No vehicle of the game is named: both come back as the ground variant (the air variant
    // comes back from its vehicle, see below).
    EXPECT_TRUE(side->GetVehicleAI(0)->IsGroundVehicle());
    EXPECT_TRUE(side->GetVehicleAI(1)->IsGroundVehicle());
    EXPECT_EQ(side->GetVehicleAI(1)->mObjectId, 41);
    EXPECT_EQ(fresh.GetSoldierAI(0, 0, 0, 0)->mHumanObjectId, 7);
}

TEST_F(AICompanyTest, AShortOrDamagedSectionFailsTheLoadAndLeavesTheRegistryAsItWas) {
    OruAIMgr source;
    BuildTree(source);
    const std::vector<uint8_t> saved = Saved(source);
    ASSERT_NE(mAI.AddCompanyAI(0, KvString("kept")), nullptr);
    const std::vector<uint8_t> before = Saved(mAI);
    // Tries each proper prefix of the save, from no bytes to one short of the whole, so a cut can
    // fall inside any field. The registry must save to the same bytes afterwards, which means a
    // failed read replaces nothing.
    for (size_t cut = 0; cut < saved.size(); ++cut) {
        KvBinaryReader in(saved.data(), cut, "short.sav");
        mAI.Read(in);
        ASSERT_FALSE(in.Ok()) << cut;
        ASSERT_EQ(Saved(mAI), before) << cut;
    }
    // Counts beyond what the bytes left can hold fail before anything is made.
    std::vector<uint8_t> damaged = saved;
    // Turns the company count from 2 into 255, far more than the remaining bytes could hold.
    damaged[0] = 0xFF;
    // One company with an empty name and an empty stack, then a platoon count of 0x0FFFFFFF, over
    // 268 million, with no bytes after it.
    std::vector<uint8_t> platoons = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                     0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x0F};
    for (const auto& bytes : {damaged, platoons}) {
        KvBinaryReader in(bytes.data(), bytes.size(), "damaged.sav");
        mAI.Read(in);
        EXPECT_FALSE(in.Ok());
        EXPECT_EQ(Saved(mAI), before);
    }
    // The label given to the reader must appear in the log, so that a damaged save can be told by
    // its name.
    EXPECT_TRUE(mLog.Contains("damaged.sav")) << mLog.Text();
}

} // namespace
