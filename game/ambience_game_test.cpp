/*
 * Runs a sample mission on the running game's real managers and checks how its ambience answers a
 * moving listener. The tests post camera messages in place of a walking player, then read the
 * result from the sound manager, the sound device and the effects manager. Audible output is
 * rendered on demand from a loopback device, while game time moves only when a test runs a frame
 * or steps the sound manager itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/manager/oru_effects_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "game/oru_game_mgr.h"
#include "sound/device/sound_mgr_pc.h"
#include "sound/sound_mgr.h"
#include "sound/wind_ambience.h"
#include "state/state_mgr.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/platform/loopback_audio.h"

namespace {

// The training yard's weather and rooms as its listener walks about: the low loop, the wind of
// its wind zone, the thunder and the room environments.
class AmbienceGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        // A fatal assertion inside a helper only leaves that helper, so the wrapper is what ends
        // the setup here when the mission fails to start.
        ASSERT_NO_FATAL_FAILURE(StartSampleMission("training_yard.mis"));
        ASSERT_NE(gOruSoundMgr, nullptr);
        ASSERT_TRUE(gOruSoundMgr->IsDeviceActive()) << mLog.Text();
        ASSERT_NE(gOruEffectsMgr, nullptr);
        // Only the top byte of the state is replaced, by 6; the low 24 bits stay. A state of
        // 0x01000005 would become 0x06000005.
        gOruStateMgr->ChangeState((gKvGameStateView->GetGameState() & 0x00FFFFFFu) | 0x06000000u);
    }
    void RunFrame() {
        // The clock moves before the update, so that the update already sees the 50 ms as passed;
        // twenty calls make a second.
        mClock.AdvanceMs(50);
        gOruGameMgr->Update();
    }
    // The camera's message 105, as the simulation camera posts it.
    static void MoveListener(const KvVector3& at) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_CameraView);
        message->AddFloat3(at.x, at.y, at.z);
        // This second triple is the same in every message, so only the position differs from one
        // move to the next.
        message->AddFloat3(1.0f, 0.0f, 0.0f);
        KvPostToLocalPlayer(message);
    }
    // Each call renders the next stretch of the mix, so a call also moves the sound on, even when
    // its result is dropped.
    static double HeardLeft(double seconds) {
        const auto frames = static_cast<size_t>(kTsLoopbackRate * seconds);
        const std::vector<float> mixed = TsRenderLoopback(*KvSoundMgrPC::Instance().GetDevice(), frames);
        return TsLevels(mixed, 0, frames).left;
    }
    static int32_t DeviceEnvironment() { return KvSoundMgrPC::Instance().GetEnvironment()->mEnvironment; }
    static const OruSoundObject* LowAmbience() {
        for (const std::unique_ptr<OruSoundObject>& sound : gOruSoundMgr->GetAmbientSounds()) {
            if (std::string(sound->GetName()) == "Low_Amb1.wav") {
                // The pointer is borrowed from the sound manager, which keeps ownership.
                return sound.get();
            }
        }
        return nullptr;
    }
};

TEST_F(AmbienceGameTest, TheLowLoopAndTheWindStartWithTheFirstMoveAndTheEffectsHearTheWeather) {
    EXPECT_FALSE(gOruSoundMgr->IsLowAmbienceStarted());
    // The level of these six seconds is dropped: they carry the mix past the mission's start
    // before the next tenth of a second is measured.
    HeardLeft(6.0);
    EXPECT_LT(HeardLeft(0.1), 1e-6) << "nothing sounds before the listener first moves";
    MoveListener({35.0f, 30.0f, 1.6f});
    ASSERT_TRUE(gOruSoundMgr->IsLowAmbienceStarted()) << mLog.Text();
    const OruSoundObject* low = LowAmbience();
    ASSERT_NE(low, nullptr) << mLog.Text();
    EXPECT_TRUE(low->IsPlaying());
    EXPECT_FLOAT_EQ(low->GetScale(), 0.4f);
    EXPECT_EQ(low->GetLoops(), -1);
    EXPECT_EQ(gOruEffectsMgr->GetWindOverride(), 1) << "the yard has a wind zone";

    const WindZoneSet* wind = gOruSoundMgr->GetWindZones();
    ASSERT_NE(wind, nullptr);
    ASSERT_NE(wind->GetCurrent(), nullptr) << "the wind starts with the first move";
    EXPECT_EQ(wind->GetCurrent()->GetCondition(), 0) << "Breezy_0 outside one Windy_0 zone";
    RunFrame();
    EXPECT_GT(HeardLeft(0.1), 0.01) << "the low loop, the wind and the rain";
    // Level 3 gives 0.25 * 3 = 0.75, so the strength expected below is the wind's volume only
    // where that exceeds 0.75.
    const float rain = 0.25f * static_cast<float>(gOruSoundMgr->GetRain().GetLevel());
    EXPECT_EQ(gOruSoundMgr->GetRain().GetLevel(), 3) << "the yard rains hard";
    EXPECT_FLOAT_EQ(gOruEffectsMgr->GetWindOverrideStrength(), std::max(wind->GetVolume(), rain));

    MoveListener({13.0f, -13.0f, 1.6f});
    ASSERT_NE(wind->GetCurrent(), nullptr);
    EXPECT_EQ(wind->GetCurrent()->GetCondition(), 3) << "Windy_0 in the field";
    EXPECT_EQ(wind->GetSelectedZone(), 3);
    EXPECT_TRUE(mLog.Contains("SOUND: Cannot Find") == false) << mLog.Text();
}

// From the open ground west into the court, through its corner zone and north into the house:
// each zone or room entered sets its environment once.
TEST_F(AmbienceGameTest, WalkingThroughTheZonesChangesTheEnvironmentOncePerZoneEntered) {
    std::vector<int32_t> heard;
    const auto walk = [&heard](KvVector3 from, KvVector3 to) {
        // Sixty steps make 61 points, both ends included. Each leg here is 27 long, so the
        // listener moves 0.45 at a time.
        const KvVector3 step = (to - from) * (1.0f / 60.0f);
        for (int i = 0; i <= 60; ++i) {
            MoveListener(from + step * static_cast<float>(i));
            // Only a change from the last entry is recorded, so the corner point shared by both
            // legs adds nothing, while 2 can appear again after 14. No frame runs between the move
            // and this read: the move alone must change the environment.
            if (heard.empty() || heard.back() != DeviceEnvironment()) {
                heard.push_back(DeviceEnvironment());
            }
        }
    };
    walk({10.0f, -17.0f, 1.6f}, {-17.0f, -17.0f, 1.6f});
    walk({-17.0f, -17.0f, 1.6f}, {-17.0f, 10.0f, 1.6f});
    EXPECT_EQ(heard, (std::vector<int32_t>{OruSoundMgr::kPlainEnvironment, 2, 14, 2, 0}))
        << "plain ground, the court, its corner, the court, the house";
}

// Thunder over the yard: its strike reaches the effects manager's sky before the rumble plays.
TEST_F(AmbienceGameTest, TheThundersStrikeReachesTheEffectsManager) {
    MoveListener({0.0f, -5.0f, 1.6f});
    // This must hold before front() is called, which is undefined on an empty list.
    ASSERT_EQ(gOruSoundMgr->GetRandomAmbiences().size(), 1u);
    const RandomAmbience& thunder = *gOruSoundMgr->GetRandomAmbiences().front();
    EXPECT_TRUE(thunder.IsThunder());
    EXPECT_EQ(thunder.GetPointCount(), 2);
    ASSERT_NE(thunder.GetSound(), nullptr);
    EXPECT_STREQ(thunder.GetSound()->GetName(), "e_thunder1.wav");
    const int32_t before = gOruEffectsMgr->GetSkyEventCount();
    // One step of 41 must bring exactly one strike, counted from the value taken just before it.
    gOruSoundMgr->Step(41.0f);
    EXPECT_EQ(gOruEffectsMgr->GetSkyEventCount(), before + 1) << mLog.Text();
}

} // namespace
