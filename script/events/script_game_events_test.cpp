// Casualties, surrenders and the won mission as script events; the save-game section.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/message_ids.h"
#include "script/compiled/compiled_script_writer.h"
#include "script/oru_script_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/script/script_test_world.h"

namespace {

// Company 0 "Alpha Co", platoon 0: fire team 0 {10, 11}, fire team 1 {12}; company 1 holds a
// decoy fire team {20}. Every block pushes its block id when it runs.
class ScriptGameEventsTest : public ::testing::Test {
protected:
    // Soldiers take the slots of their fire team in the order given, so soldier 11 is slot 1 of
    // mTeam and soldier 12 is slot 0 of mOther. PlaceIn repeats company, platoon and fire team on
    // each object, and the two must agree: the handler finds the units through them.
    void SetUp() override {
        MPCompanyRecord* alpha = mWorld.AddCompany("Alpha Co");
        MPPlatoonRecord* platoon = ScrTestWorld::AddPlatoon(alpha, "_Platoon1");
        mTeam = ScrTestWorld::AddTeam(platoon, "_Alpha", {10, 11});
        mOther = ScrTestWorld::AddTeam(platoon, "_Bravo", {12});
        ScrTestWorld::AddTeam(ScrTestWorld::AddPlatoon(mWorld.AddCompany("Bravo Co"), "_Platoon2"), "_Red",
                              {20});
        mWorld.AddObject(10, KvVector3())->PlaceIn(0, 0, 0);
        mWorld.AddObject(11, KvVector3())->PlaceIn(0, 0, 0);
        mWorld.AddObject(12, KvVector3())->PlaceIn(0, 0, 1);
        mWorld.AddObject(20, KvVector3())->PlaceIn(1, 0, 0);
    }
    // Blocks by (block id, event type, P1); the ids of the bindings below.
    void Load(const std::vector<std::vector<int32_t>>& blocks) {
        // The script goes through the writer's letters and the real loader, so the tests cover
        // registration under the event types as well.
        OruCompiledScriptWriter writer;
        for (const std::vector<int32_t>& b : blocks) {
            std::vector<uint32_t> words;
            // A block carries exactly as many parameter words as its event type has. Types such as
            // 3 and 22 have none, so the third number of their rows is ignored.
            if (OruScriptMgr::ParamCountOf(b[1]) > 0) {
                words.push_back(static_cast<uint32_t>(b[2]));
            }
            writer.AddBlock(-1, b[1], words, {{KvScriptMgr::kCode_Integer, static_cast<uint32_t>(b[0])}});
        }
        ASSERT_TRUE(mScript.LoadCompiledScript(writer.Letters().c_str()));
        // Script ids: 1 soldier 10, 2 soldier 20; 3 fire team 0, 4 platoon 0, 5 company 0,
        // 6 the decoy's fire team.
        mScript.GetObjectIds() = {{1, 10}, {2, 20}};
        // The bytes are company, platoon, fire team and zero, from the top. 0xFF stands for a
        // whole level: 0x0000FF00 is all of platoon 0, 0x00FFFF00 all of company 0, and 0x01000000
        // is company 1, platoon 0, fire team 0.
        mScript.GetUnitAddresses() = {{3, 0x00000000u}, {4, 0x0000FF00u}, {5, 0x00FFFF00u}, {6, 0x01000000u}};
    }
    std::vector<int32_t> Ran() {
        mScript.RunQueue();
        std::vector<int32_t> ids(static_cast<size_t>(mScript.GetOperandCount()));
        // Operands come off last first, so filling from the back gives the ids in the order the
        // blocks ran.
        for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
            *it = static_cast<int32_t>(mScript.PopOperand());
        }
        return ids;
    }
    // Bit 0 of the flags marks a death; with flags 0 the soldier is only wounded and no block is
    // queued. The blocks stay queued until Ran().
    void Casualty(int32_t id, uint8_t flags) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_SoldierCasualty);
        message->AddLong(id);
        message->AddLong(0);
        message->AddUChar(flags);
        mScript.HandleCasualty(message);
        message->RemoveRef();
    }

    ScrTestWorld mWorld;
    OruScriptMgr mScript;
    MPTeamRecord* mTeam = nullptr;
    MPTeamRecord* mOther = nullptr;
};

// Each block id is its event type followed by a digit, so 101 is the second block of type 10.
// Blocks 81, 291, 91 and 101 watch the decoys of company 1 and must not run. The type 41 blocks
// name script id 9, which has no binding, yet run for any death.
const std::vector<std::vector<int32_t>> kEveryCasualtyBlock = {
    // Listed out of order: the queue follows the event types, not the file.
    {320, 32, 5}, {310, 31, 4}, {300, 30, 3}, {290, 29, 1}, {291, 29, 2},
    {120, 12, 5}, {110, 11, 4}, {90, 9, 3},   {91, 9, 6},   {100, 10, 3},
    {101, 10, 6}, {80, 8, 1},   {81, 8, 2},   {410, 41, 9}, {411, 41, 9},
};

// Killed blocks need every other member inactive, while neutralized ones also accept a surrendered
// member. With soldier 11 active but marked and soldier 12 down, 90, 110 and 120 stay out but 300,
// 310 and 320 run. Type 10 comes ahead of type 9: the member's death is told before the fire
// team's.
TEST_F(ScriptGameEventsTest, AKillingQueuesTheCasualtyBlocksInEventOrderAsFarAsTheUnitsAreDown) {
    const struct {
        const char* mName;
        uint8_t mFlags;
        bool mMateAlive;
        bool mMateSurrendered;
        bool mOtherTeamAlive;
        std::vector<int32_t> mRan;
    } cases[] = {
        {"the last of his company",
         1,
         false,
         false,
         false,
         {410, 411, 80, 100, 90, 110, 120, 290, 300, 310, 320}},
        {"his team-mate surrendered", 1, true, true, false, {410, 411, 80, 100, 290, 300, 310, 320}},
        {"the other fire team stands", 1, false, false, true, {410, 411, 80, 100, 90, 290, 300}},
        {"his team-mate stands", 1, true, false, true, {410, 411, 80, 100, 290}},
        {"wounded only", 0, false, false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        Load(kEveryCasualtyBlock);
        mTeam->mSlots[1].mActive = c.mMateAlive ? 1 : 0;
        mTeam->mSlots[1].mMarked = c.mMateSurrendered ? 1 : 0;
        mOther->mSlots[0].mActive = c.mOtherTeamAlive ? 1 : 0;
        Casualty(10, c.mFlags);
        // The casualty's own record says nothing either way.
        if (c.mFlags) {
            // Looked up before Ran(), because a run can delete its block. The soldier's id is
            // already in the word after P1 when the handler returns.
            const std::vector<Block*> casualty = mScript.GetFiledBlocks(41);
            ASSERT_EQ(casualty.size(), 2u);
            EXPECT_EQ(casualty[0]->mParams[1], 10);
        }
        EXPECT_EQ(Ran(), c.mRan);
    }
}

TEST_F(ScriptGameEventsTest, ASoldierWithoutRecordsStillFiresTheObjectTypes) {
    Load(kEveryCasualtyBlock);
    mWorld.mObjectsOwned[0]->PlaceIn(0, 5, 0); // a platoon the company does not have
    // Everyone else is down, so with good records the fire team, platoon and company blocks would
    // all run. Their absence can only come from the failed lookup.
    mTeam->mSlots[1].mActive = 0;
    mOther->mSlots[0].mActive = 0;
    Casualty(10, 1);
    EXPECT_EQ(Ran(), (std::vector<int32_t>{410, 411, 80, 290}));
}

TEST_F(ScriptGameEventsTest, AWonMissionIsAnnouncedOnceAndItsBlocksAreQueuedOnEveryCall) {
    // The recorder has to exist before the first call to catch the messages.
    TsRecordingMessageMgr messages;
    Load({{30, 3, 0}});
    mScript.MissionAccomplished();
    mScript.MissionAccomplished();
    std::vector<uint16_t> ids;
    for (const TsRecordedMessage& message : messages.Messages()) {
        ids.push_back(message.id);
    }
    // Two calls leave one set of three messages, in this order.
    EXPECT_EQ(ids, (std::vector<uint16_t>{kMsgID_StatusLine, kMsgID_PlaySound, kMsgID_SetInvulnerable}));
    const TsRecordedMessage* text = messages.Find(kMsgID_StatusLine);
    ASSERT_EQ(text->ParamCount(), 5);
    EXPECT_EQ(text->Param(0)->GetUInt(), (38u << 20) + 389u);
    EXPECT_STREQ(text->Param(1)->GetStr(), "");
    EXPECT_EQ(text->Param(2)->GetFloat(), 3.0f);
    const TsRecordedMessage* sound = messages.Find(kMsgID_PlaySound);
    ASSERT_EQ(sound->ParamCount(), 7);
    EXPECT_STREQ(sound->Param(4)->GetStr(), "i_ui6.wav");
    EXPECT_EQ(sound->Param(5)->GetFloat(), 1.0f);
    EXPECT_TRUE(mScript.IsEndCountdownActive());
    EXPECT_EQ(mScript.GetResultCode(), 0);
    // Queued twice, but the first run deletes the block.
    EXPECT_EQ(Ran(), (std::vector<int32_t>{30}));
}

// The section of a script with one string, a timer block queued twice and a binding.
std::vector<uint8_t> SavedBytes() {
    std::vector<uint8_t> b;
    // Words are stored lowest byte first: 3 becomes 03 00 00 00.
    const auto u32 = [&b](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    };
    const auto f32 = [&u32](float f) { u32(static_cast<uint32_t>(ScrFloatWord(f))); };
    // String id 4, then a length of 3 that counts the closing zero.
    u32(1), u32(4), u32(3), b.push_back('h'), b.push_back('i'), b.push_back(0); // strings
    u32(1);                                                                     // blocks
    // Block id, event type and the parameter word. No word count is stored; it follows from the
    // event type, so changing a type's count changes this layout.
    u32(static_cast<uint32_t>(-1)), u32(1), u32(static_cast<uint32_t>(ScrFloatWord(2.0f)));
    u32(1), u32(1), u32(7);                                       // one code item: integer 7
    u32(2), u32(static_cast<uint32_t>(-1));                       // pending runs, the timer id
    u32(1), u32(static_cast<uint32_t>(-1));                       // active ids
    // Queued runs are indices into the block list, here block 0 twice, since pointers would mean
    // nothing after a load.
    u32(2), u32(0), u32(0);                                       // queued runs
    // One timer: id -1, delay 2 and due at 2, as it was registered at script time 0.
    u32(1), u32(static_cast<uint32_t>(-1)), f32(2.0f), f32(2.0f); // timers
    // The next timer id, the script time and the next once-a-second check.
    u32(static_cast<uint32_t>(-2)), f32(0.0f), f32(1.0f);
    u32(0), u32(0);                                    // bools, ints
    u32(1), u32(3), u32(30);                           // object ids
    u32(0), u32(0);                                    // units, aliases
    b.insert(b.end(), {0, 0, 0, 0});                   // action flags, countdown flag
    f32(0.0f), u32(0), u32(static_cast<uint32_t>(-1)); // countdown, result, detail
    u32(1), b.push_back(0);                            // the empty result text
    // Three flags still at 0, then auto loss and auto win at their default of 1.
    b.insert(b.end(), {0, 0, 0, 1, 1});
    return b;
}

TEST_F(ScriptGameEventsTest, TheSaveSectionKeepsItsLayoutAndTwoQueuedRunsOfOneBlock) {
    OruCompiledScriptWriter writer;
    writer.AddString(4, "hi");
    writer.AddBlock(-1, 1, {static_cast<uint32_t>(ScrFloatWord(2.0f))}, {{KvScriptMgr::kCode_Integer, 7}});
    ASSERT_TRUE(mScript.LoadCompiledScript(writer.Letters().c_str()));
    mScript.GetObjectIds()[3] = 30;
    Block* block = mScript.GetFiledBlocks(1).at(0);
    mScript.QueueBlock(block);
    mScript.QueueBlock(block);
    KvBinaryWriter out;
    mScript.Write(out);
    ASSERT_EQ(out.Bytes(), SavedBytes());

    OruScriptMgr restored;
    KvBinaryReader in(out.Bytes().data(), out.Bytes().size(), "save");
    restored.Read(in);
    ASSERT_TRUE(in.Ok());
    EXPECT_EQ(restored.GetQueuedCount(), 2);
    ASSERT_EQ(restored.GetFiledBlocks(1).size(), 1u);
    EXPECT_EQ(restored.GetFiledBlocks(1)[0]->mPendingRuns, 2);
    EXPECT_EQ(restored.GetTimers().size(), 1u) << "no new timer at registration";
    // Writing the restored state again also checks the fields that no getter above looks at.
    KvBinaryWriter again;
    restored.Write(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());
    restored.RunQueue();
    EXPECT_EQ(restored.GetOperandCount(), 1) << "the first run deletes the block; the second only frees it";
}

TEST_F(ScriptGameEventsTest, ADamagedSaveSectionFailsTheLoadAndChangesNothing) {
    const std::vector<uint8_t> good = SavedBytes();
    std::vector<uint8_t> badQueue = good;
    // Byte 63 is the lowest byte of the first queued index, right after the queue's count in bytes
    // 59 to 62.
    badQueue[63] = 5; // the first queued run names block 5 of 1
    std::vector<uint8_t> hugeTimers = good;
    // Bytes 71 to 74 hold the timer count, which becomes 0x7F0000FF. That is still positive as a
    // signed number, so a check for negative counts would not stop it.
    hugeTimers[71] = 0xFF;
    hugeTimers[74] = 0x7F;
    const struct {
        const char* mName;
        std::vector<uint8_t> mBytes;
    } cases[] = {
        {"a queued run outside the block list", badQueue},
        {"a timer count past the bytes left", hugeTimers},
        {"cut inside the block", std::vector<uint8_t>(good.begin(), good.begin() + 30)},
        {"cut before the last flag", std::vector<uint8_t>(good.begin(), good.end() - 1)},
    };
    // The cut at 30 bytes leaves three of the four bytes of the block's parameter word.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        TsLogCapture log;
        // Gives the manager a state that the section would visibly replace: the saved bytes hold
        // no block of type 22 and one object id instead of two.
        Load({{5, 22, 0}});
        KvBinaryReader in(c.mBytes.data(), c.mBytes.size(), "save");
        mScript.Read(in);
        EXPECT_FALSE(in.Ok());
        EXPECT_EQ(log.Messages().size(), 1u) << log.Text();
        EXPECT_EQ(mScript.GetFiledBlocks(22).size(), 1u);
        EXPECT_EQ(mScript.GetObjectIds().size(), 2u);
    }
}

} // namespace
