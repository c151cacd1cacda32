// The script manager through a mission: the frame's work, the lost mission, the handlers.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/messages/game_message_handler.h"
#include "framework/messages/message_ids.h"
#include "script/compiled/compiled_script_writer.h"
#include "script/oru_script_mgr.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/script/script_test_world.h"

namespace {

// Company 0 "Alpha Co": "_Platoon1" {fire team {10, 11}} and "Support" {fire team {12}}.
class ScriptLifeCycleTest : public ::testing::Test {
protected:
    // Only soldier 10 gets an object in the world; 11 and 12 exist just as team slots, which is
    // enough for the loss tests because they switch slots off through mActive.
    void SetUp() override {
        MPCompanyRecord* alpha = mWorld.AddCompany("Alpha Co");
        mPlayers = ScrTestWorld::AddTeam(ScrTestWorld::AddPlatoon(alpha, "_Platoon1"), "_Alpha", {10, 11});
        mSupport = ScrTestWorld::AddTeam(ScrTestWorld::AddPlatoon(alpha, "Support"), "_Alpha", {12});
        mWorld.AddObject(10, KvVector3(0, 0, 0));
    }
    // Block n, counted from 0 in each call, holds a single integer instruction with the value 100
    // + n. It pushes that value when it runs, so the operand stack tells how many blocks ran and
    // which: 100 is the first.
    void Load(const std::vector<std::pair<int32_t, std::vector<uint32_t>>>& blocks) {
        OruCompiledScriptWriter writer;
        int32_t id = 0;
        for (const auto& [type, words] : blocks) {
            writer.AddBlock(-1, type, words,
                            {{KvScriptMgr::kCode_Integer, static_cast<uint32_t>(100 + id++)}});
        }
        ASSERT_TRUE(mScript.LoadCompiledScript(writer.Letters().c_str()));
    }
    std::vector<uint16_t> Posted() const {
        std::vector<uint16_t> ids;
        for (const TsRecordedMessage& message : mMessages.Messages()) {
            ids.push_back(message.id);
        }
        return ids;
    }
    // Takes out both members of "_Platoon1" and leaves "Support" active, so a loss after this call
    // shows that "Support" does not keep the mission alive.
    void PlayersOut() {
        mPlayers->mSlots[0].mActive = 0;
        mPlayers->mSlots[1].mActive = 0;
    }

    TsRecordingMessageMgr mMessages;
    ScrTestMissionState mState;
    ScrTestStateMgr mStateMgr;
    ScrTestWorld mWorld;
    OruScriptMgr mScript;
    MPTeamRecord* mPlayers = nullptr;
    MPTeamRecord* mSupport = nullptr;
};

TEST_F(ScriptLifeCycleTest, TheFirstLocationCheckComesInTheFirstFramePastOneSecond) {
    SetupFileEffectEntry origin;
    origin.mScriptId = 7;
    mWorld.Setup().mEffects.Add(origin);
    Load({{4, {1, 7, static_cast<uint32_t>(ScrFloatWord(1.0f))}}});
    mScript.GetObjectIds()[1] = 10;
    // 0.25 is exact in a float, so these four frames end at exactly 1.0 second and the check must
    // still be waiting; the fifth frame, at 1.25, runs it.
    for (int frame = 0; frame < 4; ++frame) {
        mScript.RunFrame(0.25f);
        ASSERT_EQ(mScript.GetOperandCount(), 0) << "at " << mScript.GetScriptTime();
    }
    mScript.RunFrame(0.25f);
    EXPECT_EQ(mScript.GetOperandCount(), 1);
}

TEST_F(ScriptLifeCycleTest, ALostMissionIsAnnouncedAndEndsThreeSecondsLaterWithResultTwo) {
    Load({{39, {}}});
    mScript.RunFrame(0.1f);
    EXPECT_TRUE(Posted().empty()) << "members in play";
    PlayersOut();
    mScript.RunFrame(0.1f);
    EXPECT_EQ(Posted(), (std::vector<uint16_t>{kMsgID_StatusLine, kMsgID_PlaySound, kMsgID_SetInvulnerable}));
    // The resource id has the table number from bit 20 up and the entry below it: table 38, entry
    // 390.
    EXPECT_EQ(mMessages.Find(kMsgID_StatusLine)->Param(0)->GetUInt(), (38u << 20) + 390u);
    EXPECT_STREQ(mMessages.Find(kMsgID_PlaySound)->Param(4)->GetStr(), "i_ui6.wav");
    mMessages.Clear();
    mScript.RunFrame(0.1f);
    EXPECT_EQ(mScript.PopOperand(), 100u) << "the mission-failed block ran";
    // With the frame before it, this makes 2.9 seconds since the announcement, just short of
    // three; the next 0.2 brings it to 3.1.
    mScript.RunFrame(2.8f);
    EXPECT_TRUE(Posted().empty()) << "the countdown still runs";
    mScript.RunFrame(0.2f);
    // Comparing vectors fixes the order too: the result goes out before the request to change
    // state.
    ASSERT_EQ(Posted(), (std::vector<uint16_t>{kMsgID_MissionResult, kMsgID_StateChangeRequest}));
    const TsRecordedMessage* result = mMessages.Find(kMsgID_MissionResult);
    EXPECT_EQ(result->Param(0)->GetInt(), 2);
    EXPECT_EQ(result->Param(1)->GetInt(), -1);
    EXPECT_EQ(mMessages.Find(kMsgID_StateChangeRequest)->Param(0)->GetULong() >> 24, 7u);
    EXPECT_EQ(mStateMgr.mBroadcasts, std::vector<std::string>{"1 1000"});
    EXPECT_EQ(mWorld.mData.mGatherCalls, 1) << "the shooting is gathered once, at the end";
}

TEST_F(ScriptLifeCycleTest, OneSoldierOutLosesOnlyACampaignPlayedWithItsOneLossOption) {
    struct Case {
        const char* what;
        bool campaign;
        uint8_t flags[3];
        bool lost;
    };
    // The first case sets the middle flag without a campaign and the second sets the two other
    // flags within one, so neither a campaign alone nor the wrong option can pass for a loss.
    const Case cases[] = {
        {"no campaign", false, {0, 1, 0}, false},
        {"a campaign without the option", true, {1, 0, 1}, false},
        {"a campaign with the option", true, {0, 1, 0}, true},
    };
    for (const Case& c : cases) {
        // Clears the outcome of the case before, so that IsMissionOver below reflects this case's
        // own frame.
        mScript.Reset();
        mMessages.Clear();
        mWorld.mData.mCampaignActive = c.campaign;
        std::copy(std::begin(c.flags), std::end(c.flags), mWorld.mData.mCampaign.mOptionFlags);
        mPlayers->mSlots[0].mActive = 0;
        mScript.RunFrame(0.1f);
        EXPECT_EQ(mScript.IsMissionOver(), c.lost) << c.what;
        const TsRecordedMessage* text = mMessages.Find(kMsgID_StatusLine);
        ASSERT_EQ(text != nullptr, c.lost) << c.what;
        if (text) {
            EXPECT_EQ(text->Param(0)->GetUInt(), (38u << 20) + 391u) << "some out, not all";
        }
    }
}

TEST_F(ScriptLifeCycleTest, WithoutAutoLossOnlyTheMissionFailedBlocksRunAndASideOfNoMembersIsNotBeaten) {
    Load({{39, {}}, {39, {}}});
    mScript.SetAutoLoss(false);
    PlayersOut();
    mScript.RunFrame(0.1f);
    // Longer than the three-second countdown, so a result that was merely delayed would show up
    // here.
    mScript.RunFrame(5.0f);
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(mScript.GetOperandCount(), 2);
    EXPECT_TRUE(mScript.IsMissionOver());

    // Only "Support" stands: no "_Platoon" member to lose.
    mScript.Reset();
    mPlayers->mSlots.SetSize(0);
    // Now every remaining slot is inactive, yet the number of "_Platoon" members is zero, and zero
    // out of zero must not count as a beaten side.
    mSupport->mSlots[0].mActive = 0;
    mScript.RunFrame(0.1f);
    EXPECT_FALSE(mScript.IsMissionOver());
}

TEST_F(ScriptLifeCycleTest, TheHandlersJoinWhenAMissionBeginsAndLeaveWhenItEnds) {
    // Puts each state number from bit 16 up in its parameter, the new state first and the previous
    // one second. The reference from Create is dropped here, after the handler has returned.
    const auto change = [this](uint32_t to, uint32_t from) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_GameStateChanged);
        message->AddULong(to << 16);
        message->AddULong(from << 16);
        mScript.OnGameStateChanged(message);
        message->RemoveRef();
    };
    change(2, 1);
    EXPECT_TRUE(mMessages.RegisteredIds(KvHandlerIdentity(&mScript)).empty());
    change(1, 3);
    EXPECT_EQ(mMessages.RegisteredIds(KvHandlerIdentity(&mScript)),
              (std::vector<uint16_t>{411, 443, 430, 405, 419, 434, 418, 464, 417}));
    // A casualty reaches the manager through its handler.
    Load({{41, {1}}});
    KvGameMessage* casualty = KvGameMessage::Create(kMsgID_SoldierCasualty);
    casualty->AddLong(10);
    casualty->AddLong(0);
    casualty->AddUChar(1);
    // Lets the recorder hand the post on to the registered handler, so the casualty travels
    // through the message manager and not by a direct call.
    mMessages.SetPassThrough(true);
    mMessages.Post(casualty, 1);
    casualty->RemoveRef();
    // No frame has run since the post, so the block it triggered is still waiting in the queue.
    EXPECT_EQ(mScript.GetQueuedCount(), 1);
    change(0, 2);
    EXPECT_FALSE(mMessages.IsRegistered(&mScript));
}

// EndMissionNow is called with no script loaded and no frame run, so both messages must come from
// the call itself, without the countdown.
TEST_F(ScriptLifeCycleTest, AutoLoseEndsTheMissionAtOnce) {
    OruScriptMgr::EndMissionNow(2);
    ASSERT_EQ(Posted(), (std::vector<uint16_t>{kMsgID_MissionResult, kMsgID_StateChangeRequest}));
    EXPECT_EQ(mMessages.Find(kMsgID_MissionResult)->Param(0)->GetInt(), 2);
    EXPECT_EQ(mMessages.Find(kMsgID_StateChangeRequest)->Param(0)->GetULong() >> 24, 7u);
    EXPECT_EQ(mStateMgr.mBroadcasts, std::vector<std::string>{"1 1000"});
}

} // namespace
