/*
 * Checks the bank contents by name, then sends voice messages through the sound manager to see
 * which file plays, how it is heard and who may send it, and last runs the console command. The
 * message tests share one speaker, whose voice type, life and owner each test changes as it needs.
 * The hush flag belongs to the whole program and not to a test, so the fixture clears it on both
 * sides.
 */
#include "sound/voice_banks.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/console/console.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "testsupport/sound/combat_world.h"

namespace {

TEST(VoiceBanks, TheBanksHoldEveryNameOfEverySpeakerInTheirOrder) {
    const VoiceBanks banks;
    // The sum of all variants over all ten banks: adding or dropping a single name changes it.
    EXPECT_EQ(banks.GetNameCount(), 1241);
    const auto names = [&](int32_t bank, int32_t line) {
        std::string joined;
        for (const KvString& name : banks.GetBank(bank)[static_cast<size_t>(line)].mVariants) {
            joined += std::string(joined.empty() ? "" : " ") + name.Chars();
        }
        return joined;
    };
    const struct {
        int32_t bank;
        int32_t line;
        const char* names;
    } cases[] = {
        {0, 38, "tm1_ff_generic1.wav tm1_ff_generic3.wav tm1_ff_generic4.wav tm1_ff_generic5.wav"},
        {5, 38,
         "td1_ff_generic1.wav td1_ff_generic2.wav td1_ff_generic3.wav td1_ff_generic4.wav "
         "td1_ff_generic5.wav"},
        {2, 6, "tf1_roe_hold1.wav tf1_me_hold2.wav tf1_roe_hold3.wav tf1_me_hold4.wav"},
        {1, 21,
         "tm2_detect_generic1.wav tm2_detect_generic2.wav tm2_detect_generic3.wav "
         "tm2_detect_generic4.wav tm2_detect_generic10.wav tm2_detect_generic11.wav "
         "tm2_detect_generic12.wav tm2_detect_generic13.wav"},
        {3, 48, "tg1_start1-1.wav"},
        {3, 49, "tg1_start1-2.wav"},
        {4, 65, "tg2_start9-2.wav"},
        {4, 66, "tg2_start10-1.wav tg2_start10-2.wav"},
        {4, 67, ""},
        {4, 69, "tg2_start11-2.wav"},
        {6, 0, "em1_conversation1.wav"},
        {7, 15, "em2_conversation16.wav"},
        {9, 16,
         "em4_cough1.wav em4_cough2.wav em4_cough3.wav em4_cough5.wav em4_cough6.wav em4_cough7.wav "
         "em4_cough8.wav em4_cough9.wav em4_cough10.wav"},
        {7, 24, "em2_mutter1.wav"},
        {9, 25, "em4_sneeze1.wav"},
        {8, 29, "em3_wounded1.wav em3_wounded2.wav em3_wounded3.wav em3_wounded4.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bank) + " " + std::to_string(c.line));
        EXPECT_EQ(names(c.bank, c.line), c.names);
    }
    for (int32_t bank = 0; bank < VoiceBanks::kBankCount; ++bank) {
        EXPECT_EQ(banks.GetBank(bank).size(), bank < 6 ? 70u : 30u);
    }
    // Counts the lines of one squad bank that are not flat; the constructor uses the same four
    // numbers for all six squad banks.
    int32_t positional = 0;
    for (const VoiceBanks::LineEntry& entry : banks.GetBank(0)) {
        positional += entry.mFlat ? 0 : 1;
    }
    EXPECT_EQ(positional, 4) << "lines 1, 32, 34 and 36";
}

// Puts one soldier in the world under the object number kSpeaker and lets the tests speak through
// him by message.
class VoiceLineTest : public TsCombatSoundTest {
protected:
    static constexpr int32_t kSpeaker = 2;

    void SetUp() override {
        TsCombatSoundTest::SetUp();
        // Every file that the tests below expect to hear is named here; a new case with another
        // file has to add its name.
        for (const char* name : {"tf1_orders_generic5.wav", "tg1_path_end1.wav", "em2_killed1.wav",
                                 "tm1_orders_generic1.wav", "tf1_path_end4.wav", "tm1_order_clear1.wav",
                                 "tm1_wounded_self1.wav", "tm1_blocked_water.wav"}) {
            Named(name, 0.5);
        }
        mSpeaker.mAt = KvVector3(-20.0f, 6.0f, 0.0f);
        mObjects.Add(kSpeaker, &mSpeaker);
        // An earlier test may have left the hush on, which would turn the expected tm1 and tf1
        // names into others.
        VoiceBanksSetHushed(false);
    }
    void TearDown() override {
        VoiceBanksSetHushed(false);
        TsCombatSoundTest::TearDown();
    }
    // Message 431 as the AI posts it.
    static KvGameMessage* Line(int32_t speaker, int32_t line, int32_t variant, int8_t sender = 0,
                               bool network = false) {
        // The order is that of the message's fields: speaker, line, a float, a number, variant.
        // Sender and network mark are set on the message itself, and the ownership test turns on
        // them.
        KvGameMessage* message = KvGameMessage::Create(kMsgID_VoiceEvent);
        message->AddInt(speaker);
        message->AddInt(line);
        message->AddFloat(0.0f);
        message->AddInt(-1);
        message->AddInt(variant);
        message->SetSender(sender);
        message->SetFromNetwork(network);
        return message;
    }
    // The sound the line made, null for none.
    OruSoundObject* Say(KvGameMessage* message) {
        // The state before the call is kept because the handler's outcome is read from what
        // changed: a longer 2D list or another sound on the speaker.
        const size_t flat = mSound.Get2DSounds().size();
        const IOruSoundObject* radio = mSpeaker.mRadio;
        mSound.HandleVoiceEvent(message);
        // Gives back the reference from Create, so a message passed to Say must not be used again.
        message->RemoveRef();
        if (mSound.Get2DSounds().size() > flat) {
            return mSound.Get2DSounds().back().get();
        }
        // The speaker goes on pointing at his last radio line, so only a changed pointer counts.
        // Without the comparison a refused line would look like a played one.
        return mSpeaker.mRadio != radio ? static_cast<OruSoundObject*>(mSpeaker.mRadio) : nullptr;
    }

    TsCombatSoldier mSpeaker;
};

TEST_F(VoiceLineTest, EachLineIsTheFileOfTheSpeakersBankHeardFlatOrAtHisHead) {
    const struct {
        const char* name;
        int32_t speaker;
        uint8_t voice;
        int32_t line;
        int32_t variant;
        bool hush;
        const char* file;
        bool positional;
    } cases[] = {
        {"variant 7 of two", kSpeaker, 0, 0, 7, false, "tf1_orders_generic5.wav", false},
        {"the hush turns tm1 to tg1", kSpeaker, 1, 2, 0, true, "tg1_path_end1.wav", false},
        {"an enemy's death in his own words", kSpeaker, 7, 36, 0, false, "em2_killed1.wav", true},
        {"past the enemy lines", kSpeaker, 6, 30, 0, false, nullptr, false},
        {"the line without entries", kSpeaker, 2, 67, 0, false, nullptr, false},
        {"nobody speaking", -1, 0, 0, 0, true, "tm1_orders_generic1.wav", false},
        {"a squad line heard where he stands", kSpeaker, 1, 1, 3, false, "tm1_blocked_water.wav", true},
        {"a negative variant folds", kSpeaker, 0, 2, -1, false, "tf1_path_end4.wav", false},
        {"a voice past the banks", kSpeaker, 10, 0, 0, false, nullptr, false},
        {"a line past every bank", kSpeaker, 1, 70, 0, false, nullptr, false},
        {"a speaker nobody knows", 9, 1, 0, 0, false, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Voice and hush are set anew for each case, since speaker and flag carry over from the
        // one before.
        mSpeaker.mVoice = c.voice;
        VoiceBanksSetHushed(c.hush);
        const OruSoundObject* sound = Say(Line(c.speaker, c.line, c.variant));
        // A null file in the table means that the message must make no sound at all.
        if (!c.file) {
            EXPECT_EQ(sound, nullptr);
            continue;
        }
        ASSERT_NE(sound, nullptr) << mLog.Text();
        EXPECT_STREQ(sound->GetName(), c.file);
        EXPECT_EQ(sound->IsEffect3D(), c.positional);
        EXPECT_FALSE(sound->Is3DObject()) << "not a radio line";
        // A line heard inside the head plays at 0.6 of the scale, one placed in the world at full
        // scale.
        EXPECT_FLOAT_EQ(sound->GetScale(), c.positional ? 1.0f : 0.6f);
        if (c.positional) {
            OruSoundObject* placed = const_cast<OruSoundObject*>(sound);
            EXPECT_EQ(placed->GetParams().mSourcePosition.y, 6.0f);
            // The soldier stands at height 0, so the 1.6 is entirely the lift from his feet to his
            // head.
            EXPECT_EQ(placed->GetParams().mSourcePosition.z, 1.6f) << "at his head";
        }
    }
    EXPECT_TRUE(
        mLog.Contains("OruSoundMgr::HandleVoiceEvent: line 70 of speaker 2 is in no voice table; nothing "
                      "played"))
        << mLog.Text();
}

TEST_F(VoiceLineTest, ARadioLineWaitsForTheLastOneUnlessItIsAWoundOrADeathAndADeadManSaysNone) {
    Heard(0.1);
    OruSoundObject* first = Say(Line(kSpeaker, 1013, 0));
    ASSERT_NE(first, nullptr) << mLog.Text();
    EXPECT_STREQ(first->GetName(), "tm1_order_clear1.wav");
    EXPECT_TRUE(first->Is3DObject()) << "the speaker carries it";
    EXPECT_FALSE(first->IsEffect3D()) << "heard over the radio, inside the head";
    EXPECT_EQ(static_cast<IOruSoundObject*>(first), mSpeaker.mRadio);
    mSound.Step(0.01f);
    ASSERT_TRUE(mSpeaker.IsVoicePlaying());
    EXPECT_GT(Heard(0.1).left, 0.01) << "heard at once";

    // The speaker's radio is still busy with the first line, so an ordinary second one is dropped
    // and not queued.
    EXPECT_EQ(Say(Line(kSpeaker, 1013, 1)), nullptr) << "the last line still plays";
    // A wound does not wait: it takes the place of the line still playing and becomes the
    // speaker's new radio sound.
    OruSoundObject* wounded = Say(Line(kSpeaker, 1034, 0));
    ASSERT_NE(wounded, nullptr);
    EXPECT_STREQ(wounded->GetName(), "tm1_wounded_self1.wav");
    EXPECT_TRUE(wounded->IsEffect3D()) << "a wound is heard where he is";
    EXPECT_EQ(static_cast<IOruSoundObject*>(wounded), mSpeaker.mRadio);
    // One sound left in the 3D list shows that the interrupted line was removed and not left to
    // play underneath.
    EXPECT_EQ(mSound.Get3DSounds().size(), 1u) << "the old line given back";

    // The wound has to be over before the soldier dies. Otherwise the next refusal could come from
    // the busy radio and would prove nothing about the dead.
    mSound.Step(0.01f);
    Heard(1.0);
    mSound.Step(0.01f);
    ASSERT_FALSE(mSpeaker.IsVoicePlaying());
    mSpeaker.mDead = true;
    EXPECT_EQ(Say(Line(kSpeaker, 1013, 0)), nullptr) << "a dead man's radio is silent";
    EXPECT_NE(Say(Line(kSpeaker, 1034, 0)), nullptr) << "but his wound is heard";
    EXPECT_EQ(Say(Line(-1, 1000, 0)), nullptr) << "a radio line needs a speaker";
}

TEST_F(VoiceLineTest, ALineIsTakenOnlyFromTheServerOrTheSpeakersOwnerAndOnlyInAMissionWithVoicesOn) {
    // Owner 5 differs from the sender numbers 0 and 3 used below, so each case can pass for one
    // reason only.
    mSpeaker.SetOwner(5);
    const struct {
        const char* name;
        int8_t sender;
        bool network;
        bool inMission;
        bool voices;
        bool taken;
    } cases[] = {
        {"this machine's own", 3, false, true, true, true}, {"the server's", 0, true, true, true, true},
        {"the speaker's owner", 5, true, true, true, true}, {"another peer's", 3, true, true, true, false},
        {"between missions", 0, false, false, true, false}, {"voices off", 0, false, true, false, false},
    };
    // Sender 3 appears twice: taken when the message arose on this machine, refused when it came
    // over the network, since 3 is neither the server nor the owner. The last two cases come from
    // the accepted sender 0, so only the mission state or the voice switch can refuse them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mState.mInMission = c.inMission;
        mSound.GetSettings().mSwitch[IOruSoundMgr::kCategoryVoice] = c.voices;
        EXPECT_EQ(Say(Line(kSpeaker, 0, 0, c.sender, c.network)) != nullptr, c.taken);
    }
    EXPECT_TRUE(
        mLog.Contains("OruSoundMgr::HandleVoiceEvent: line 0 from system ID 3 refused, it neither owns "
                      "speaker 2 nor serves"))
        << mLog.Text();
    // This message ends after the speaker, so the line, the variant and the fields between are not
    // there for the handler to read. It is sent without Say, so the test gives back the reference
    // itself.
    KvGameMessage* shortOne = KvGameMessage::Create(kMsgID_VoiceEvent);
    shortOne->AddInt(kSpeaker);
    mSound.HandleVoiceEvent(shortOne);
    shortOne->RemoveRef();
    EXPECT_TRUE(mLog.Contains("OruSoundMgr::HandleVoiceEvent")) << mLog.Text();
}

TEST(VoiceBanks, TheConsoleCommandFlipsTheHush) {
    // Registration may run before any console exists, in which case it builds no maps; that is why
    // BuildMaps is called again below.
    VoiceBanksRegisterCommand();
    // Remembers whether this test made the console, so that one already there is not destroyed at
    // the end.
    const bool made = KvConsole::Create();
    KvConsole* console = KvConsole::Get();
    ASSERT_NE(console, nullptr);
    console->BuildMaps();
    VoiceBanksSetHushed(false);
    EXPECT_TRUE(console->ExecuteText(false, "TheHushOfAllVarnels"));
    EXPECT_TRUE(VoiceBanksIsHushed());
    // The second call is in lower case: the console finds the command whatever the case, and the
    // flip back leaves the hush off for later tests.
    EXPECT_TRUE(console->ExecuteText(false, "thehushofallvarnels"));
    EXPECT_FALSE(VoiceBanksIsHushed());
    if (made) {
        KvConsole::Destroy();
    }
}

} // namespace
