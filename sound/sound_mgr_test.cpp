/*
 * Drives the sound manager by handing messages straight to its handlers, moving time on with Step,
 * and reading back its 2D and 3D lists, the mixer's listener, the recorded simulation calls and
 * the captured log. The first fixture owns a bare manager and checks which message ids it
 * registers; the second shares a prepared mSound and writes short tone files that sounds then load
 * by path. Tones are written before the sound that loads them, and Step runs between a change and
 * the checks that depend on a frame having passed.
 */
#include "sound/sound_mgr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/game_object.h"
#include "testsupport/foundation/failing_allocation.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/framework/recording_object_mgr.h"
#include "testsupport/platform/loopback_audio.h"
#include "testsupport/sound/game_sound.h"

namespace {

class OruSoundMgrVoiceTest : public ::testing::Test {
protected:
    // Declared ahead of the manager, so it is constructed first and destroyed last: what mSound
    // logs in its own constructor or destructor still falls within the capture.
    TsLogCapture mLog;
    OruSoundMgr mSound;
};

TEST_F(OruSoundMgrVoiceTest, TheManagerHearsItsMessagesThroughTheMessageManager) {
    TsRecordingMessageMgr messages;
    messages.SetPassThrough(true);
    // Chosen before Initialize, because Initialize already brings the device up, as the check on
    // IsDeviceActive below shows.
    KvSoundMgrPC::Instance().UseLoopbackDevice(kTsLoopbackRate);
    ASSERT_EQ(mSound.Initialize(), 0);
    EXPECT_TRUE(mSound.IsDeviceActive()) << "the options' defaults without options";
    // The whole vector is compared, so the order counts as well: a handler registered
    // additionally, left out or moved in the sequence fails here.
    EXPECT_EQ(messages.RegisteredIds(&mSound),
              std::vector<uint16_t>({kMsgID_CameraView, kMsgID_ObservedObject, kMsgID_GameStateChanged,
                                     kMsgID_VoiceEvent, kMsgID_PlaySound, kMsgID_MissionResult,
                                     kMsgID_SurfaceHit, kMsgID_ControllerHit, kMsgID_ShotMiss}));
    mSound.ReleaseDevice(false);
    // The instance is shared beyond this test, so its loopback rate goes back to 0 once the device
    // has been released.
    KvSoundMgrPC::Instance().UseLoopbackDevice(0);
}

} // namespace

namespace {

class OruSoundMgrTest : public TsGameSoundTest {
protected:
    // Position first, then view, three floats each. The handler needs both triples; a message with
    // the position alone is dropped, as the short message further down shows.
    static KvGameMessage* CameraView(const KvVector3& at, const KvVector3& view) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_CameraView);
        message->AddFloat3(at.x, at.y, at.z);
        message->AddFloat3(view.x, view.y, view.z);
        return message;
    }
    // The parameters must go in exactly this order. The fixed 0.5 is the loop time in seconds,
    // which the looped case below counts down.
    static KvGameMessage* NamedSound(const std::string& file, bool positional, bool loop, bool dedicated) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_PlaySound);
        message->AddFloat3(0.0f, 2.0f, 0.0f);
        message->AddBool(positional);
        message->AddBool(loop);
        message->AddFloat(0.5f);
        message->AddStr(file.c_str());
        message->AddFloat(1.0f);
        message->AddBool(dedicated);
        return message;
    }
    // Bypasses the message manager and gives up the reference held since Create, so a message must
    // not be used again after it was passed here.
    void Hear(KvGameMessage* message, void (OruSoundMgr::*handler)(KvGameMessage*)) {
        (mSound.*handler)(message);
        message->RemoveRef();
    }
    // Where the mixer hears from, in the engine's axes.
    KvVector3 MixerListener() {
        // The mixer's axes differ from the engine's: a mixer position of (0, 0, -1) comes back as
        // x = 1, y = 0, z = 0.
        const PlatAudioVec at = Mixer().GetMixerListenerPosition();
        return KvVector3(-at.z, -at.x, at.y);
    }
};

TEST_F(OruSoundMgrTest, TheListenerFollowsTheCameraAndWhatDependsOnItFollowsHalfAUnitBehind) {
    const std::string tone = Tone("loop.wav", 0.2);
    IOruSoundObject* loop = mSound.CreateSound3D(true);
    loop->Load(tone.c_str(), 0.0f);
    // Placed before Play, since a 3D effect without a position returns from Play without starting.
    loop->SetPosition(KvVector3(5.0f, 0.0f, 0.0f), kSoundRoomNotLookedUp);
    loop->Play(0, -1, 0.0f);
    ASSERT_TRUE(loop->IsPlaying());
    // Distance is measured from the last position that was followed, not from the last camera
    // message. From 0.0 the step to 0.4 is too short, but 0.5 is half a unit away and follows,
    // although the camera itself moved just 0.1. From 0.5 the same happens again with 0.9 and 1.0,
    // so exactly half a unit is enough.
    const struct {
        float x;
        bool followed;
    } moves[] = {{0.0f, true}, {0.4f, false}, {0.5f, true}, {0.9f, false}, {1.0f, true}};
    int32_t followUps = 0;
    for (const auto& move : moves) {
        SCOPED_TRACE(move.x);
        // A step without elapsed time settles what is still outstanding, so that the count taken
        // next holds just what this move adds.
        mSound.Step(0.0f);
        const size_t registered = mSimulation.mRegistered.size();
        Hear(CameraView(KvVector3(move.x, 0.0f, 0.0f), KvVector3(1.0f, 0.0f, 0.0f)),
             &OruSoundMgr::HandleCameraView);
        mSound.Step(0.0f);
        EXPECT_FLOAT_EQ(MixerListener().x, move.x) << "the mixer's listener moves every time";
        followUps += move.followed ? 1 : 0;
        EXPECT_EQ(mSound.GetListenerFollowUps(), followUps);
        EXPECT_EQ(mSimulation.mSurroundings, followUps);
        EXPECT_EQ(mSimulation.mRegistered.size(), registered + (move.followed ? 1 : 0))
            << "the loop propagates again";
    }
    EXPECT_FLOAT_EQ(mSound.GetListenerPosition().x, 1.0f);

    // Three of the six floats. The 9.0 is far from the listener's 1.0, so a position taken over
    // despite the missing view would show in the last checks.
    KvGameMessage* shortOne = KvGameMessage::Create(kMsgID_CameraView);
    shortOne->AddFloat3(9.0f, 0.0f, 0.0f);
    Hear(shortOne, &OruSoundMgr::HandleCameraView);
    EXPECT_TRUE(mLog.Contains("OruSoundMgr::HandleCameraView: message 105 lacks its parameters, dropped\n"))
        << mLog.Text();
    // Comparisons with NaN are false, so a distance test alone could not tell such a position from
    // a short move; the handler has to reject it by itself.
    Hear(CameraView(KvVector3(NAN, 0.0f, 0.0f), KvVector3(1.0f, 0.0f, 0.0f)), &OruSoundMgr::HandleCameraView);
    EXPECT_TRUE(
        mLog.Contains("OruSoundMgr::HandleCameraView: message 105 places the listener nowhere, dropped\n"));
    mSound.Step(0.0f);
    EXPECT_FLOAT_EQ(MixerListener().x, 1.0f);
    EXPECT_FLOAT_EQ(mSound.GetListenerPosition().x, 1.0f);
}

TEST_F(OruSoundMgrTest, AfterTheMissionIsOverTheDeviceAndTheSoundsWaitForTheNextMission) {
    const std::string tone = Tone("over.wav", 0.2);
    IOruSoundObject* waiting = mSound.CreateSound3D(false);
    waiting->Load(tone.c_str(), 0.0f);
    // The delay of 0.5 s is shorter than either step of 1.0 s below. The sound stays silent in the
    // first because its countdown does not run, and starts in the second, where 0.5 - 1.0 falls
    // below zero.
    waiting->Play(0, 0, 0.5f);
    mSound.PlaySound2D(tone.c_str(), 1.0f);
    ASSERT_EQ(mSound.Get2DSounds().size(), 1u);

    Hear(KvGameMessage::Create(kMsgID_MissionResult), &OruSoundMgr::HandleMissionOver);
    EXPECT_TRUE(mSound.IsMissionOver());
    EXPECT_TRUE(mSound.Get2DSounds().empty()) << "the one-shots go";
    // Without effect while the mission is over; the same call after ResetMission does release the
    // device.
    mSound.ReleaseDevice(false);
    EXPECT_TRUE(mSound.IsDeviceActive()) << "kept";
    mSound.Step(1.0f);
    EXPECT_FALSE(waiting->IsPlaying()) << "Update leaves the placed sounds alone";

    mSound.ResetMission(false);
    EXPECT_FALSE(mSound.IsMissionOver());
    mSound.Step(1.0f);
    EXPECT_TRUE(waiting->IsPlaying()) << "and takes them up again";
    mSound.ReleaseDevice(false);
    EXPECT_FALSE(mSound.IsDeviceActive());
}

TEST_F(OruSoundMgrTest, ADeviceReleasedForGoodIsNeverMadeAgain) {
    const struct {
        bool disable;
        bool again;
    } cases[] = {{true, false}, {false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.disable);
        // A new manager for each case, as the disabled state sticks to the manager and would carry
        // over into the second case.
        OruSoundMgr sound;
        sound.CreateDevice();
        ASSERT_TRUE(sound.IsDeviceActive());
        sound.ReleaseDevice(c.disable);
        EXPECT_FALSE(sound.IsDeviceActive());
        sound.CreateDevice();
        EXPECT_EQ(sound.IsDeviceActive(), c.again);
        EXPECT_EQ(sound.IsSoundDisabled(), c.disable);
        IOruSoundObject* made = sound.CreateSound3D(true);
        EXPECT_EQ(made == nullptr, c.disable) << "sound off for good makes no objects";
        // In the disabled case made is null, which ReleaseSound accepts.
        sound.ReleaseSound(made);
        sound.ReleaseDevice(false);
        sound.CreateDevice();
        EXPECT_EQ(sound.IsDeviceActive(), c.again) << "a later false does not lift it";
        sound.ReleaseDevice(false);
    }
}

TEST_F(OruSoundMgrTest, ANamedSoundIsLoadedAsAWaveAndADedicatedOneReusesItsChannel) {
    const std::string first = Tone("c_sound.wav", 0.1);
    const std::string folder = first.substr(0, first.rfind('/') + 1);
    Tone("i_ui6.wav", 0.1);
    Tone("speech", 0.1);
    Tone("speech_two", 0.1);
    // A plain name without an extension gets ".wav" appended, one that already has it stays as it
    // is, and the dedicated names are loaded unchanged, so their tones are written without an
    // extension.
    const struct {
        const char* file;
        bool dedicated;
        const char* loaded;
    } cases[] = {
        {"c_sound", false, "c_sound.wav"},
        {"i_ui6.wav", false, "i_ui6.wav"},
        {"speech", true, "speech"},
        {"speech_two", true, "speech_two"},
    };
    OruSoundObject* channel = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // A plain sound is appended to the 2D list and is therefore found at its back; a dedicated
        // one must leave the list's size alone.
        const size_t flat = mSound.Get2DSounds().size();
        Hear(NamedSound(folder + c.file, false, false, c.dedicated), &OruSoundMgr::HandlePlaySound);
        const OruSoundObject* played =
            c.dedicated ? mSound.GetScriptChannel() : mSound.Get2DSounds().back().get();
        ASSERT_NE(played, nullptr);
        EXPECT_EQ(std::string(played->GetName()), folder + c.loaded);
        EXPECT_TRUE(played->IsPlaying());
        EXPECT_EQ(mSound.Get2DSounds().size(), flat + (c.dedicated ? 0 : 1));
        if (c.dedicated) {
            EXPECT_TRUE(channel == nullptr || channel == played) << "one channel";
            channel = mSound.GetScriptChannel();
        }
    }
    EXPECT_EQ(mSound.Get3DSounds().size(), 1u);
    // OruSoundObject::Load logs this text for a name the data manager does not know.
    EXPECT_FALSE(mLog.Contains("Cannot Find")) << mLog.Text();

    // Looped for its loop time, then gone.
    Hear(NamedSound(folder + "i_ui6", false, true, false), &OruSoundMgr::HandlePlaySound);
    OruSoundObject* looped = mSound.Get2DSounds().back().get();
    EXPECT_TRUE(looped->IsAutoStopArmed());
    // Empties the 2D list, so the single sound counted below is the loop started next. The looped
    // pointer is not used past this point.
    mSound.Shutdown();
    Hear(NamedSound(folder + "i_ui6", false, true, false), &OruSoundMgr::HandlePlaySound);
    // Of the 0.5 s, 0.2 remain after the first step and the sound is still held; the second takes
    // the countdown to -0.1 and stops it. The step of 0 gives the manager one more pass without
    // moving time.
    mSound.Step(0.3f);
    EXPECT_EQ(mSound.Get2DSounds().size(), 1u);
    mSound.Step(0.3f);
    mSound.Step(0.0f);
    EXPECT_TRUE(mSound.Get2DSounds().empty()) << "stopped after 0.5 s and dropped";

    KvGameMessage* shortOne = KvGameMessage::Create(kMsgID_PlaySound);
    shortOne->AddFloat3(0.0f, 0.0f, 0.0f);
    Hear(shortOne, &OruSoundMgr::HandlePlaySound);
    EXPECT_TRUE(mLog.Contains("OruSoundMgr::HandlePlaySound: message 398 lacks its parameters, dropped\n"));
    EXPECT_TRUE(mSound.Get2DSounds().empty());
}

TEST_F(OruSoundMgrTest, OnlyItsOwnSoundsAreGivenBackAndNoEnvironmentRecordIsHandedOut) {
    IOruSoundObject* placed = mSound.CreateSound3D(true);
    IOruSoundObject* flat = mSound.CreateSound2D(false);
    // Built on the same manager but not through its Create calls, so it is in neither list. It
    // lives on the stack, and freeing it through the manager would destroy it twice.
    OruSoundObject stranger(mSound, true, true);
    mLog.Clear();
    mSound.ReleaseSound(nullptr);
    EXPECT_EQ(mLog.Text(), "");
    mSound.ReleaseSound(&stranger);
    EXPECT_TRUE(mLog.Contains(
        "OruSoundMgr::ReleaseSound: a sound the manager does not hold was given back, nothing freed\n"));
    EXPECT_EQ(mSound.Get3DSounds().size() + mSound.Get2DSounds().size(), 2u);
    mSound.ReleaseSound(placed);
    mSound.ReleaseSound(flat);
    EXPECT_TRUE(mSound.Get3DSounds().empty() && mSound.Get2DSounds().empty());
    mLog.Clear();
    mSound.ReleaseSound(placed);
    EXPECT_TRUE(mLog.Contains("nothing freed")) << "given back twice";

    for (const int32_t index : {-1, 0, 22, 23}) {
        EXPECT_EQ(mSound.GetEnvironmentRecord(index), nullptr) << index;
    }
}

// EXPECT_EXIT runs the block in a child process, so the forced allocation failures cannot reach
// other tests. The failure is set up anew before each creation and lifted with -1; the exit code
// is 0 if both results were null, both lists stayed empty and a further creation succeeds.
TEST(OruSoundMgrDeathTest, AnObjectThatCannotBeMadeLeavesNoHoleInItsList) {
    EXPECT_EXIT(
        {
            OruSoundMgr sound;
            TsFailNothrowAllocationAfter(0);
            IOruSoundObject* made = sound.CreateSound3D(true);
            TsFailNothrowAllocationAfter(0);
            IOruSoundObject* flat = sound.CreateSound2D(false);
            TsFailNothrowAllocationAfter(-1);
            const bool none = made == nullptr && flat == nullptr && sound.Get3DSounds().empty() &&
                              sound.Get2DSounds().empty();
            std::exit(none && sound.CreateSound3D(true) != nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
