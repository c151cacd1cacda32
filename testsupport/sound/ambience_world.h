/*
 * Sets up a mission's weather and room sounds for the real sound manager, with every outside
 * answer under the test's control. AmbienceWorld answers which room a point is in,
 * AmbienceMissionState reports a mission in progress, and AmbienceEffects records the wind calls;
 * each installs itself in a global when constructed and restores the old one when destroyed.
 * AmbienceTest writes the tone files, makes their folder the working directory and hands mSetup to
 * the sound manager. Tests then add zones and rooms and drive the listener with MoveListener().
 */
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include "data/mission/setup_file.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/managers/game_state_view.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "testsupport/sound/game_sound.h"

// A world of box rooms seen from above, and a listener whose surroundings the test sets.
class AmbienceWorld final : public OruDefaultSimulationMgr {
public:
    struct Room {
        float mX0, mY0, mX1, mY1;
        int16_t mId;
        int32_t mNumber;
    };
    AmbienceWorld() : mPrevious(gIOruSimulationMgr) { gIOruSimulationMgr = this; }
    ~AmbienceWorld() { gIOruSimulationMgr = mPrevious; }
    AmbienceWorld(const AmbienceWorld&) = delete;
    AmbienceWorld& operator=(const AmbienceWorld&) = delete;

    int16_t GetRoomIdAt(const KvVector3& point) const override {
        const Room* room = At(point);
        // A point outside all boxes has id -1 but number 0, so a box given number 0 can't be told
        // from the outside by its number.
        return room ? room->mId : -1;
    }
    int32_t GetRoomNumberAt(const KvVector3& point) const override {
        const Room* room = At(point);
        return room ? room->mNumber : 0;
    }
    bool GetListenerEnvironment(KvListenerEnvironment& out) override {
        out = mSurroundings;
        return true;
    }

    std::vector<Room> mRooms;
    KvListenerEnvironment mSurroundings;

private:
    const Room* At(const KvVector3& point) const {
        for (const Room& room : mRooms) {
            // The low edges belong to the box and the high ones do not, so of two boxes meeting at
            // x = 10 only the one starting there holds that point. Height is ignored, and where
            // boxes overlap the one added first wins.
            if (point.x >= room.mX0 && point.x < room.mX1 && point.y >= room.mY0 && point.y < room.mY1) {
                return &room;
            }
        }
        return nullptr;
    }
    IOruSimulationMgr* mPrevious;
};

// A mission being played, for the steps that run only then.
class AmbienceMissionState final : public IKvGameStateView {
public:
    AmbienceMissionState() : mPrevious(gKvGameStateView) { gKvGameStateView = this; }
    ~AmbienceMissionState() { gKvGameStateView = mPrevious; }
    AmbienceMissionState(const AmbienceMissionState&) = delete;
    AmbienceMissionState& operator=(const AmbienceMissionState&) = delete;

    uint32_t GetGameState() const override { return 0x06000000u; }
    bool IsInMission() const override { return true; }
    bool HasCommandLineFlag(uint32_t) const override { return false; }
    int32_t GetModeValue() const override { return 1; }
    int32_t GetControlledObjectId() const override { return -1; }
    bool IsHoldInput() const override { return false; }
    KvString GetLocalPlayerName() const override { return KvString(""); }

private:
    IKvGameStateView* mPrevious;
};

// What the sound manager tells the effects manager of the wind.
class AmbienceEffects final : public OruDefaultEffectsMgr {
public:
    AmbienceEffects() : mPrevious(gIOruEffectsMgr) { gIOruEffectsMgr = this; }
    ~AmbienceEffects() { gIOruEffectsMgr = mPrevious; }
    AmbienceEffects(const AmbienceEffects&) = delete;
    AmbienceEffects& operator=(const AmbienceEffects&) = delete;

    uint8_t SetWindOverride(uint8_t on) override {
        // Each call is kept, repeats included, and the value is returned unchanged. Strengths go
        // to a list of their own, so the order between the two kinds of call is not recorded.
        mWindZones.push_back(on);
        return on;
    }
    float SetWindOverrideStrength(float strength) override {
        mStrengths.push_back(strength);
        return strength;
    }

    std::vector<uint8_t> mWindZones;
    std::vector<float> mStrengths;

private:
    IOruEffectsMgr* mPrevious;
};

// The game's sound manager on the loopback device in a mission of the test's own zones, rooms
// and sounds, with every weather file a tone found by its bare name.
class AmbienceTest : public TsGameSoundTest {
protected:
    void SetUp() override {
        TsGameSoundTest::SetUp();
        // The base fixture's 16 slots are too few: the 21 files below and the thunder take slots 0
        // to 21, which leaves 42 for a test's own sounds.
        Device().SetSampleCount(64);
        // The start folder has to be known before the change, since the working directory belongs
        // to the whole process and TearDown must return to it.
        ASSERT_NE(getcwd(mStartFolder, sizeof(mStartFolder)), nullptr);
        ASSERT_EQ(chdir(mFolder.Path().c_str()), 0);
        for (const char* name :
             {"Low_Amb1.wav",       "ew_breezy_f.wav",    "ew_breezy_over.wav", "ew_gusty_base1.wav",
              "ew_gusty_base2.wav", "ew_gusty_f.wav",     "ew_gusty_over2.wav", "ew_windy_base1.wav",
              "ew_windy_base2.wav", "ew_windy_over.wav",  "e_rain_grass.wav",   "e_rain_grass1.wav",
              "e_rain_street.wav",  "e_rain_street1.wav", "e_rain_wood.wav",    "e_rain_wood1.wav",
              "e_rain_glass.wav",   "e_rain_glass1.wav",  "e_rain_tin.wav",     "e_rain_tin2.wav",
              "e_rain_water1.wav"}) {
            Named(name, 0.5);
        }
        // Thunder is heard from far off.
        Named("thunder.wav", 0.5, 1000.0f);
        mSound.SetEnvironmentData(&mSetup);
    }
    void TearDown() override {
        // mSetup is a member of this class and is destroyed before the base's mSound, so the sound
        // manager has to let go of it here.
        mSound.SetEnvironmentData(nullptr);
        TsGameSoundTest::TearDown();
        // Left only after the sound manager has shut down, yet before mFolder is destroyed.
        EXPECT_EQ(chdir(mStartFolder), 0);
    }
    // A tone of its own under a bare name, as the game names its weather files.
    void Named(const std::string& name, double seconds, float maxDistance = 100.0f) {
        // The file and its volume entry share the same name and length. The key is the bare name,
        // unlike Tone(), which enters the full path.
        mFolder.Write(name, TsToneWave(kTsLoopbackRate, 441.0, seconds));
        mVolumes.Add(name, static_cast<float>(seconds), 1.0f, maxDistance);
    }
    // A "SoundList" record at the given points, heard at full scale.
    static SetupFileSoundEntry SoundAt(const char* file, const std::vector<KvVector3>& points) {
        SetupFileSoundEntry record;
        record.mFile = KvFileName(file);
        record.mVolume = 1.0f;
        // Drops any points a new record starts with, so it holds just the given ones. The caller
        // still has to add the record to mSetup.
        record.mPoints.clear();
        for (const KvVector3& point : points) {
            record.mPoints.push_back({point, 0});
        }
        return record;
    }
    void Zone(int32_t type, KvVector3 pos0, KvVector3 pos1, int32_t envTag, bool sound = true) {
        SetupFileZoneEntry zone;
        zone.mType = type;
        zone.mPos0 = pos0;
        zone.mPos1 = pos1;
        zone.mEnvTag = envTag;
        zone.mSound = sound ? 1 : 0;
        mSetup.mZones.Add(zone);
    }
    // Writes only the setup record. The box that makes GetRoomNumberAt() return this number goes
    // into mWorld.mRooms separately.
    void Room(int32_t number, int32_t envTag) {
        SetupFileRoomEntry room;
        room.mRoom = number;
        room.mEnvTag = envTag;
        mSetup.mRooms.Add(room);
    }
    // The camera's message 105 at the point, looking along x.
    void MoveListener(const KvVector3& at) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_CameraView);
        message->AddFloat3(at.x, at.y, at.z);
        message->AddFloat3(1.0f, 0.0f, 0.0f);
        // Handed straight to the handler instead of being posted, so the listener has moved by the
        // time this returns.
        mSound.HandleCameraView(message);
        message->RemoveRef();
    }

    char mStartFolder[4096] = {};
    // Built after the base's mSimulation and so takes its place as the installed simulation; being
    // destroyed first, it puts that one back.
    AmbienceWorld mWorld;
    AmbienceMissionState mState;
    AmbienceEffects mEffects;
    SetupFile mSetup;
};
