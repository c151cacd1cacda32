#pragma once

#include <unistd.h>

#include <string>

#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/managers/game_state_view.h"
#include "simulation/oru_sim_controller.h"
#include "testsupport/framework/recording_object_mgr.h"
#include "testsupport/sound/game_sound.h"

// A soldier of the sound tests: where he stands and his room, his voice and his radio.
class TsCombatSoldier final : public OruSimController, public ISimHuman {
public:
    TsCombatSoldier() : OruSimController(KvString("soldier")) {}

    uint16_t GetClassId() const override { return 57; }
    bool IsHuman() const override { return true; }
    ISimHuman* GetHuman() override { return this; }
    void RequestReload() override {}
    void SetDetailLevel(int32_t) override {}
    void ClearFireTeamReference(const OruSimController*) override {}
    ShooterRecord GetShooterRecord() const override { return {}; }

    KvVector3 GetPosition() override { return mAt; }
    int32_t GetRoomId() const override { return mRoom; }
    bool IsDead() const override { return mDead; }
    uint8_t GetVoiceSet() const override { return mVoice; }
    KvVector3 GetEyePoint() const override { return mAt + KvVector3(0.0f, 0.0f, 1.6f); }
    bool IsVoicePlaying() const override { return mRadio && mRadio->IsPlaying(); }
    void SetVoiceSound(IOruSoundObject* sound) override {
        if (mRadio) {
            gIOruSoundMgr->ReleaseSound(mRadio);
        }
        mRadio = sound;
        if (sound) {
            sound->MoveTo(GetEyePoint(), kSoundRoomNotLookedUp);
        }
    }

    KvVector3 mAt;
    int32_t mRoom = 0;
    bool mDead = false;
    uint8_t mVoice = 1;
    IOruSoundObject* mRadio = nullptr;
};

// A mission played by the soldier of the id the test sets.
class TsCombatState final : public IKvGameStateView {
public:
    TsCombatState() : mPrevious(gKvGameStateView) { gKvGameStateView = this; }
    ~TsCombatState() { gKvGameStateView = mPrevious; }
    TsCombatState(const TsCombatState&) = delete;
    TsCombatState& operator=(const TsCombatState&) = delete;

    uint32_t GetGameState() const override { return 0x06000000u; }
    bool IsInMission() const override { return mInMission; }
    bool HasCommandLineFlag(uint32_t) const override { return false; }
    int32_t GetModeValue() const override { return 1; }
    int32_t GetControlledObjectId() const override { return mControlled; }
    bool IsHoldInput() const override { return false; }
    KvString GetLocalPlayerName() const override { return KvString(""); }

    int32_t mControlled = -1;
    bool mInMission = true;

private:
    IKvGameStateView* mPrevious;
};

// Two rooms on either side of a plane across x: room 0 below the split, room 1 from it on.
class TsCombatRooms final : public OruDefaultSimulationMgr {
public:
    TsCombatRooms() : mPrevious(gIOruSimulationMgr) { gIOruSimulationMgr = this; }
    ~TsCombatRooms() { gIOruSimulationMgr = mPrevious; }
    TsCombatRooms(const TsCombatRooms&) = delete;
    TsCombatRooms& operator=(const TsCombatRooms&) = delete;

    int16_t GetRoomIdAt(const KvVector3& point) const override { return point.x < mSplit ? 0 : 1; }
    bool GetListenerEnvironment(KvListenerEnvironment& out) override {
        (void)out;
        ++mSurroundings;
        return false;
    }

    float mSplit = 0.0f;
    int mSurroundings = 0;

private:
    IOruSimulationMgr* mPrevious;
};

// The game's sound manager on the loopback device in a mission whose soldiers the test places,
// every combat and voice file a tone of its own found by its bare name. The player's soldier is
// object 1, at (-20, 0, 0) in room 0, listening along x.
class TsCombatSoundTest : public TsGameSoundTest {
protected:
    static constexpr int32_t kPlayer = 1;

    void SetUp() override {
        TsGameSoundTest::SetUp();
        Device().SetSampleCount(256);
        ASSERT_NE(getcwd(mStartFolder, sizeof(mStartFolder)), nullptr);
        ASSERT_EQ(chdir(mFolder.Path().c_str()), 0);
        mSound.BuildVoiceBanks();
        mPlayer.mAt = KvVector3(-20.0f, 0.0f, 0.0f);
        mObjects.Add(kPlayer, &mPlayer);
        mState.mControlled = kPlayer;
        mSound.GetRandom().Seed(174);
        mPreviousSound = gIOruSoundMgr;
        gIOruSoundMgr = &mSound;
    }
    void TearDown() override {
        gIOruSoundMgr = mPreviousSound;
        TsGameSoundTest::TearDown();
        EXPECT_EQ(chdir(mStartFolder), 0);
    }
    // A tone under a bare name, as the game names its sounds, with its sound-volume entry.
    void Named(const std::string& name, double seconds = 0.3, double hertz = 441.0) {
        mFolder.Write(name, TsToneWave(kTsLoopbackRate, hertz, seconds));
        mVolumes.Add(name, static_cast<float>(seconds));
    }
    // The newest sound of the one-shot list.
    OruSoundObject* Newest() const {
        return mSound.Get2DSounds().empty() ? nullptr : mSound.Get2DSounds().back().get();
    }
    std::string NewestName() const { return Newest() ? Newest()->GetName() : ""; }

    TsCombatState mState;
    TsCombatRooms mRooms;
    TsRecordingObjectMgr mObjects;
    TsCombatSoldier mPlayer;
    char mStartFolder[4096] = {};
    IOruSoundMgr* mPreviousSound = nullptr;
};
