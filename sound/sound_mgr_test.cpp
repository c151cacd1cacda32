#include "sound/sound_mgr.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/game_object.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/framework/recording_object_mgr.h"

namespace {

TEST(OruSoundMgr, MakesSoundObjectsUntilSoundIsTurnedOffAndTakesBackOnlyItsOwn) {
    OruSoundMgr sound;
    IOruSoundObject* first = sound.CreateSoundObject(IOruSoundMgr::kSound3D);
    IOruSoundObject* second = sound.CreateSoundObject(IOruSoundMgr::kSound3D);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(sound.GetSoundObjectCount(), 2);

    OruSoundObject stranger;
    sound.ReleaseSoundObject(&stranger);
    sound.ReleaseSoundObject(nullptr);
    EXPECT_EQ(sound.GetSoundObjectCount(), 2) << "not its own";
    sound.ReleaseSoundObject(first);
    EXPECT_EQ(sound.GetSoundObjectCount(), 1);

    sound.SetSoundDisabled(true);
    EXPECT_EQ(sound.CreateSoundObject(IOruSoundMgr::kSound3D), nullptr) << "a dedicated server";
    sound.ReleaseSoundObject(second);
    EXPECT_EQ(sound.GetSoundObjectCount(), 0);
}

KvGameMessage* SoundRequest(const char* file, bool speech) {
    KvGameMessage* sound = KvGameMessage::Create(kMsgID_PlaySound);
    sound->AddFloat3(0.0f, 0.0f, 0.0f);
    sound->AddBool(false);
    sound->AddBool(false);
    sound->AddFloat(0.0f);
    sound->AddStr(file);
    sound->AddFloat(1.0f);
    sound->AddBool(speech);
    return sound;
}

TEST(OruSoundMgr, ASoundIsAskedByItsWaveFileAndASpokenLineTakesTheSpeechVoiceOver) {
    OruSoundMgr sound;
    const struct {
        const char* file;
        bool speech;
        const char* kept;
        const char* voice;
    } cases[] = {
        {"i_ui6.wav", false, "i_ui6.wav", ""},
        {"radio_check", true, "radio_check.wav", "radio_check.wav"},
        {"c_sound", false, "c_sound.wav", "radio_check.wav"},
        {"second_line", true, "second_line.wav", "second_line.wav"},
    };
    for (const auto& c : cases) {
        KvGameMessage* request = SoundRequest(c.file, c.speech);
        sound.HandlePlaySound(request);
        request->RemoveRef();
        EXPECT_STREQ(sound.GetLastSound().Chars(), c.kept) << c.file;
        EXPECT_STREQ(sound.GetSpeechVoiceSound().Chars(), c.voice) << c.file;
    }
    sound.SetSoundDisabled(true);
    KvGameMessage* request = SoundRequest("quiet", false);
    sound.HandlePlaySound(request);
    request->RemoveRef();
    EXPECT_EQ(sound.GetSoundsAsked(), 4) << "sound is off";
}

} // namespace

namespace {

// A speaker owned by the slot the test gives it.
class VoiceTestSpeaker final : public KvGameObject {
public:
    uint16_t GetClassId() const override { return 57; }
};

class OruSoundMgrVoiceTest : public ::testing::Test {
protected:
    // A line to say as a peer sends it: speaker, line, delay, subject, random.
    static KvGameMessage* Line(int32_t speaker, int32_t line, int8_t sender, bool network) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_VoiceEvent);
        message->AddInt(speaker);
        message->AddInt(line);
        message->AddFloat(0.5f);
        message->AddInt(12);
        message->AddInt(77);
        message->SetSender(sender);
        message->SetFromNetwork(network);
        return message;
    }
    void Hear(KvGameMessage* message) {
        mSound.HandleVoiceEvent(message);
        message->RemoveRef();
    }

    TsLogCapture mLog;
    TsRecordingObjectMgr mObjects;
    OruSoundMgr mSound;
};

TEST_F(OruSoundMgrVoiceTest, ALineIsTakenFromTheServerOrTheSpeakersOwnerAndOnlyFromTheVoiceTables) {
    VoiceTestSpeaker speaker;
    speaker.SetOwner(5);
    mObjects.Add(40, &speaker);
    const struct {
        const char* name;
        int32_t line;
        int8_t sender;
        bool network;
        bool taken;
        const char* log;
    } cases[] = {
        {"a line of this machine", 35, 0, false, true, nullptr},
        {"a chatter line of the server", 1021, 0, true, true, nullptr},
        {"the speaker's owner", 44, 5, true, true, nullptr},
        {"another peer", 7, 3, true, false,
         "OruSoundMgr::HandleVoiceEvent: line 7 from system ID 3 refused, it neither owns speaker 40 nor "
         "serves"},
        {"past the team lines", 45, 0, false, false,
         "OruSoundMgr::HandleVoiceEvent: line 45 of speaker 40 is in no voice table; nothing played"},
        {"past the chatter lines", 1045, 0, false, false, "line 1045 of speaker 40 is in no voice table"},
        {"a negative line", -1, 0, false, false, "line -1 of speaker 40 is in no voice table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = mSound.GetVoiceLines().size();
        Hear(Line(40, c.line, c.sender, c.network));
        EXPECT_EQ(mSound.GetVoiceLines().size(), before + (c.taken ? 1 : 0));
        if (c.log) {
            EXPECT_TRUE(mLog.Contains(c.log)) << mLog.Text();
        }
    }
    ASSERT_EQ(mSound.GetVoiceLines().size(), 3u);
    const OruSoundMgr::VoiceLine& chatter = mSound.GetVoiceLines()[1];
    EXPECT_EQ(chatter.mLine, 21);
    EXPECT_TRUE(chatter.mChatter);
    EXPECT_EQ(chatter.mSpeaker, 40);
    EXPECT_FLOAT_EQ(chatter.mDelay, 0.5f);
    EXPECT_EQ(chatter.mSubject, 12);
    EXPECT_EQ(chatter.mRandom, 77);
    EXPECT_FALSE(mSound.GetVoiceLines()[0].mChatter);
}

TEST_F(OruSoundMgrVoiceTest, AMessageOfTheWrongShapeOrOfAnUnknownSpeakerFromAPeerIsDropped) {
    KvGameMessage* shortOne = KvGameMessage::Create(kMsgID_VoiceEvent);
    shortOne->AddInt(40);
    Hear(shortOne);
    Hear(Line(41, 7, 3, true));
    EXPECT_TRUE(mSound.GetVoiceLines().empty());
    EXPECT_TRUE(mLog.Contains("OruSoundMgr::HandleVoiceEvent")) << mLog.Text();
}

TEST_F(OruSoundMgrVoiceTest, TheManagerHearsLinesThroughTheMessageManager) {
    TsRecordingMessageMgr messages;
    messages.SetPassThrough(true);
    ASSERT_EQ(mSound.Initialize(), 0);
    EXPECT_EQ(messages.RegisteredIds(&mSound), std::vector<uint16_t>({kMsgID_VoiceEvent}));
}

} // namespace
