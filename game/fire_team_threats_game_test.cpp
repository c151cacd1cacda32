#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/core/ai_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/team/ai_fire_team.h"
#include "data/files/kit_firearm.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/recipient_groups.h"
#include "sound/sound_mgr.h"
#include "state/rules/rules_mgr.h"
#include "testsupport/game/sample_mission_server.h"
#include "ui/managers/oru_ui_mgr.h"

namespace {

// The chat lines the server sends, with their recipients.
class ThreatsGameTextTap {
public:
    void OnMessage(KvGameMessage* message) {
        const KvObject* text = message->GetParam(2);
        mTexts.push_back(
            text && text->GetUIStr() ? KvWString::KvWStringUnits(text->GetUIStr()).ToKvString().Chars() : "");
        mRecipients.push_back(message->GetRecipients());
    }
    std::vector<std::string> mTexts;
    std::vector<uint64_t> mRecipients;
};

class FireTeamThreatsGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override { StartServer(TsSyntheticRoomsMap(1)); }
    void Key(const SimHuman& soldier, uint16_t id, bool pressed) {
        KvGameMessage* key = KvGameMessage::Create(id);
        key->AddLong(soldier.GetId());
        key->AddBool(pressed);
        PostAndRun(key);
    }
    void Burst(SimHuman& shooter) {
        if (!shooter.GetInventory()->IsFirearm(0)) {
            shooter.GetInventory()->AddFirearmByName(0, KvFileName("rifle_ar7.gun"), 2);
        }
        auto* rifle = static_cast<KitFirearm*>(shooter.GetInventory()->GetItem(0));
        ASSERT_NE(rifle, nullptr);
        rifle->SetFireOption(2);
        shooter.SelectItem(0);
        RunFrame();
        Key(shooter, kMsgID_UseItem, true);
        for (int frame = 0; frame < 4; ++frame) {
            RunFrame();
        }
        Key(shooter, kMsgID_UseItem, false);
    }

    ThreatsGameTextTap mTap;
};

TEST_F(FireTeamThreatsGameTest,
       ABurstPastTheTeamsFlankRaisesItsAlertAndItsLinesAndEventsReachSoundAndScreen) {
    LoadMission();
    AIFireTeam* team = gOruAIMgr->GetFireTeamAI(0, 0, 0);
    ASSERT_NE(team, nullptr);
    ASSERT_GE(team->GetMemberCount(), 2);
    // Alpha Team is taken under command before its first frame, as a player's own team is made,
    // so that it reports to its side's players.
    team->mAutonomous = false;
    // A player of Alpha's side on another machine, and this machine's own player beside him, so
    // that the side's lines are heard here too.
    const int8_t player = 3;
    gOruRulesMgr->AddToCompany(0, player, 1);
    gOruRulesMgr->AddToCompany(0, KvLocalPlayerSlot(), 1);
    gKvGameMessageMgr->RegisterProcessor(
        kMsgID_ChatLine, new KvGameMessageHandler<ThreatsGameTextTap>(&mTap, &ThreatsGameTextTap::OnMessage),
        0, 1);

    std::vector<SimHuman*> alpha;
    SimHuman* shooter = nullptr;
    for (SimHuman* soldier : Soldiers()) {
        if (soldier->GetCompanyIndex() == 0 && soldier->mPlatoonIndex == 0 && soldier->mTeamIndex == 0) {
            alpha.push_back(soldier);
        } else if (soldier->GetCompanyIndex() == 1) {
            shooter = soldier;
        } else {
            // Bystanders stand in a far corner, out of the burst's line along y 8.5: one it
            // wounds would have the last word.
            ASSERT_TRUE(soldier->TeleportTo(KvVector3(9.0f, 1.0f, 0.0f)));
        }
    }
    ASSERT_GE(alpha.size(), 2u) << mLog.Text();
    ASSERT_NE(shooter, nullptr) << mLog.Text();
    ASSERT_TRUE(alpha[0]->TeleportTo(KvVector3(6.0f, 4.0f, 0.0f)));
    ASSERT_TRUE(alpha[1]->TeleportTo(KvVector3(6.0f, 6.0f, 0.0f)));
    for (SimHuman* soldier : alpha) {
        soldier->mDamageable = 0;
    }
    ASSERT_TRUE(shooter->TeleportTo(KvVector3(1.0f, 8.5f, 0.0f)));
    shooter->SetHeading(0.0f);
    shooter->mDamageable = 0;
    // The Guard fires for the test alone.
    AISoldier* guard = gOruAIMgr->GetSoldierAIOfHuman(shooter);
    ASSERT_NE(guard, nullptr);
    guard->mFireTeam = nullptr;
    RunFrame();
    ASSERT_TRUE(team->mInitialised);
    team->mAlertLevel = 0;
    // The mission is young: its last radio call is taken to be long past.
    team->mLastRadioTime = -20.0f;
    const size_t linesBefore = gOruSoundMgr->GetVoiceLines().size();

    Burst(*shooter);
    for (int frame = 0; frame < 5; ++frame) {
        RunFrame();
    }
    EXPECT_EQ(team->mAlertLevel, 3) << mLog.Text();
    EXPECT_NE(team->FindThreat(static_cast<uint32_t>(shooter->GetId())), nullptr);
    const AIBehavior* top = team->GetBehaviors()->GetTypedAt(0);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->GetType(), 35) << "the team scatters";
    float most = 0.0f;
    for (const auto& member : team->mMembers) {
        most = std::max(most, member->mSuppression);
    }
    EXPECT_GT(most, 0.1f) << "the near misses weigh on the team";
    const std::vector<OruSoundMgr::VoiceLine>& lines = gOruSoundMgr->GetVoiceLines();
    ASSERT_GT(lines.size(), linesBefore) << mLog.Text();
    EXPECT_EQ(lines.back().mLine, 32) << "under fire, by the member";
    EXPECT_FALSE(lines.back().mRadio);

    // An order the team acknowledges posts its event, which the screen turns into a line for the
    // side's players.
    KvGameMessage* recon = KvGameMessage::Create(kMsgID_OrderCombatROE);
    recon->AddULong(0);
    recon->AddULong(0);
    recon->AddULong(0);
    recon->AddInt(kCombatROERecon);
    PostAndRun(recon);
    for (int frame = 0; frame < 30 && mTap.mTexts.empty(); ++frame) {
        RunFrame();
    }
    EXPECT_GE(gOruUIMgr->GetRootContainer()->GetShownEventCount(), 1);
    ASSERT_FALSE(mTap.mTexts.empty()) << mLog.Text();
    // The sample's team is no call sign of the radio: the line is the report's text alone.
    EXPECT_EQ(mTap.mTexts.back(), "Recon, moving quietly.") << mTap.mTexts.back();
    EXPECT_NE(mTap.mRecipients.back() & KvSlotBit(player), 0u) << "to the side's player";
}

} // namespace
