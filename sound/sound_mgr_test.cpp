#include "sound/sound_mgr.h"

#include <gtest/gtest.h>

#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"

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
