/*
 * Plays whole missions and the main menu on a loopback audio device and measures what comes out of
 * the mixer. Two clocks are at work: RunFrame or Frame moves the game's, while rendering moves the
 * mixer's, so a test that watches a fade has to drive both. Requests are mostly posted as messages
 * and take effect in the next frame; after that the sound manager's lists tell what was started
 * and the rendered levels tell what is heard. The mission fixture silences the yard first, and the
 * combat fixture builds on it.
 */
#include <gtest/gtest.h>

#include "framework/managers/game_state_view.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/objects/object_factory.h"
#include "game/oru_game_mgr.h"
#include "objects/human/sim_human.h"
#include "platform/audio/audio_device.h"
#include "simulation/camera/sim_camera.h"
#include "simulation/simulation_mgr.h"
#include "sound/device/sound_mgr_pc.h"
#include "sound/line_sound_group.h"
#include "sound/sound_emitter.h"
#include "sound/sound_mgr.h"
#include "state/state_mgr.h"
#include "testsupport/game/fixed_gun_shooter.h"
#include "testsupport/game/running_game.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/platform/loopback_audio.h"

namespace {

// The training yard in first person behind a rifleman's eyes, heard on the loopback device.
class GameSoundGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        // An ASSERT inside a helper returns from that helper alone; the wrapper makes SetUp stop
        // as well.
        ASSERT_NO_FATAL_FAILURE(StartSampleMission("training_yard.mis"));
        ASSERT_NE(gOruSoundMgr, nullptr);
        ASSERT_TRUE(gOruSoundMgr->IsDeviceActive()) << mLog.Text();
        // The mission plays: the simulation runs its camera.
        gOruStateMgr->ChangeState((gKvGameStateView->GetGameState() & 0x00FFFFFFu) | 0x06000000u);
        RunFrame();
        SimHuman* rifleman = nullptr;
        // Takes the first human whose inventory slot 0 holds a firearm. An id with no object, or
        // with an object of another kind, gives null from the cast and is passed over.
        for (int32_t id = 0; id <= 256 && !rifleman; ++id) {
            auto* human = dynamic_cast<SimHuman*>(gKvGameObjectMgr->GetObject(id));
            if (human && human->GetInventory()->IsFirearm(0)) {
                rifleman = human;
            }
        }
        ASSERT_NE(rifleman, nullptr) << mLog.Text();
        KvGameMessage* control = KvGameMessage::Create(kMsgID_ControlledObject);
        control->AddLong(rifleman->GetId());
        KvPostToLocalPlayer(control);
        // Four frames are 200 ms of game time, in which the control message is handled and the
        // camera and the listener come to the rifleman.
        for (int frame = 0; frame < 4; ++frame) {
            RunFrame();
        }
        HushTheYard();
    }
    // The yard's own background (its low loop, wind, rain and placed sounds) keeps still, and the
    // court's echo of it dies away, so that what is heard is the test's own sounds.
    void HushTheYard() {
        WindZoneSet* wind = gOruSoundMgr->GetWindZones();
        ASSERT_NE(wind, nullptr) << "the yard's wind started with the first move";
        wind->Mute(true, gOruSoundMgr->GetListenerPosition(), gOruSoundMgr->GetListenerSurroundings(),
                   nullptr);
        gOruSoundMgr->GetRain().StopAll();
        // The two lists are taken by address, because lists of unique_ptr cannot be copied into
        // the braces.
        for (const auto* list : {&gOruSoundMgr->GetAmbientSounds(), &gOruSoundMgr->Get3DSounds()}) {
            for (const std::unique_ptr<OruSoundObject>& sound : *list) {
                sound->Stop(true);
            }
        }
        // Rendered and thrown away: four seconds of the mixer's time for the echo, with no game
        // frame run.
        Heard(4.0);
    }
    void RunFrame() {
        mClock.AdvanceMs(50);
        gOruGameMgr->Update();
    }
    // Follows the device pointer unchecked, which relies on SetUp having found the device active.
    static PlatAudioDevice& Mixer() { return *KvSoundMgrPC::Instance().GetDevice(); }
    // Moves the mixer on by the given time and measures just that stretch. What is rendered here
    // is used up, so two calls in a row hear two successive pieces of sound; the game's clock
    // stands still meanwhile.
    static TsStereoLevels Heard(double seconds) {
        const auto frames = static_cast<size_t>(kTsLoopbackRate * seconds);
        const std::vector<float> mixed = TsRenderLoopback(Mixer(), frames);
        return TsLevels(mixed, 0, frames);
    }
    // Posts the request and nothing more, so a RunFrame has to follow before the sound can be
    // found or heard. The order of the parameters is the message's layout and must be kept.
    static void PlayNamed(const char* file, const KvVector3& at) {
        KvGameMessage* sound = KvGameMessage::Create(kMsgID_PlaySound);
        sound->AddFloat3(at.x, at.y, at.z);
        sound->AddBool(true);
        sound->AddBool(false);
        sound->AddFloat(0.0f);
        sound->AddStr(file);
        sound->AddFloat(1.0f);
        sound->AddBool(false);
        KvPostToLocalPlayer(sound);
    }
};

TEST_F(GameSoundGameTest, TheListenerFollowsTheCameraAndASoundToItsLeftIsHeardOnTheLeft) {
    const SimCamera* camera = gOruSimulationMgr->GetSimCamera();
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(camera->GetMode(), SimCamera::kModeFirstPerson) << mLog.Text();
    const KvVector3 eye = camera->GetPosition();
    const KvVector3 view = camera->GetDirection();
    // The follow-up waits for half a unit of movement; the mixer takes every frame's place.
    EXPECT_LT((gOruSoundMgr->GetListenerPosition() - eye).Length(), OruSoundMgr::kListenerFollowUpDistance)
        << "message 105 of the camera";
    // The mixer's axes are not the game's: a game place (x, y, z) is heard at (-y, z, -x). An eye
    // at (1, 2, 3) gives (-2, 3, -1).
    const PlatAudioVec heardFrom = Mixer().GetMixerListenerPosition();
    EXPECT_NEAR(heardFrom.x, -eye.y, 0.05) << "the mixer hears from there";
    EXPECT_NEAR(heardFrom.y, eye.z, 0.05);
    EXPECT_NEAR(heardFrom.z, -eye.x, 0.05);

    // Uses up what the mixer still holds, so the short measurement below is of the rustle.
    Heard(0.5);
    // Left of the view is the side vector (-view.y, view.x).
    const KvVector3 left = KvVector3(-view.y, view.x, 0.0f) * 3.0f;
    PlayNamed("f_side_rustle", eye + left);
    RunFrame();
    ASSERT_FALSE(gOruSoundMgr->Get2DSounds().empty()) << mLog.Text();
    const TsStereoLevels heard = Heard(0.08);
    EXPECT_GT(heard.left, 0.01) << mLog.Text();
    EXPECT_GT(heard.left, heard.right * 2.0) << "louder on the left";
}

// Sets an endless loop, a sound played once and two one-shots going together, then pauses twice:
// once to resume and once to reset. The two 3D sounds differ in their loop count, -1 against 0,
// and that decides which of them a resume starts again.
TEST_F(GameSoundGameTest, PauseSilencesEverySoundResumeRestartsOnlyTheEndlessLoopsAndAResetNone) {
    const KvVector3 ahead =
        gOruSoundMgr->GetListenerPosition() + gOruSimulationMgr->GetSimCamera()->GetDirection();
    IOruSoundObject* loop = gIOruSoundMgr->CreateSound3D(true);
    loop->PlayFile("a_exm2.wav", ahead, kSoundRoomNotLookedUp, -1, 0.0f);
    IOruSoundObject* once = gIOruSoundMgr->CreateSound3D(true);
    once->PlayFile("a_exm1.wav", ahead, kSoundRoomNotLookedUp, 0, 0.0f);
    gIOruSoundMgr->PlaySound2D("f_side_rustle.wav", 1.0f);
    PlayNamed("f_side_rustle", ahead);
    RunFrame();
    // Both must be playing before the pause, or the silence and the stopped sound checked later
    // would prove nothing.
    ASSERT_TRUE(loop->IsPlaying() && once->IsPlaying()) << mLog.Text();
    EXPECT_GT(Heard(0.05).left, 0.01);

    KvManager& manager = *gOruSoundMgr;
    manager.Pause();
    EXPECT_TRUE(gOruSoundMgr->Get2DSounds().empty()) << "the one-shots go";
    // Stopping the sources does not stop the echo already in the mixer, so six seconds go by
    // before the silence is measured.
    Heard(6.0); // the court's echo dies away
    const TsStereoLevels paused = Heard(0.2);
    EXPECT_LT(paused.left + paused.right, 1e-6) << "every source is silent";

    manager.Resume();
    EXPECT_TRUE(loop->IsPlaying());
    EXPECT_FALSE(once->IsPlaying());
    EXPECT_GT(Heard(0.1).left, 0.01) << "the endless loop again";

    // The loop is sounding again by now, so the silence after this second pause is new and not
    // left over from the first.
    manager.Pause();
    manager.Reset(1);
    Heard(6.0);
    const TsStereoLevels reset = Heard(0.2);
    EXPECT_LT(reset.left + reset.right, 1e-6);
    // Asked before the Resume below.
    EXPECT_FALSE(loop->IsPlaying() || once->IsPlaying()) << "a new mission restarts nothing";
    manager.Resume();
    // Sounds made by CreateSound3D are handed back here, and neither pointer may be used
    // afterwards.
    gIOruSoundMgr->ReleaseSound(loop);
    gIOruSoundMgr->ReleaseSound(once);
}

// The yard's steady loop, its hen at one of three spots now and then, and its brook along four
// points: all start with the first move and go with the mission.
TEST_F(GameSoundGameTest, TheYardsPlacedSoundsStartWithTheFirstMoveAndGoAtTheMissionReset) {
    ASSERT_TRUE(gOruSoundMgr->IsLowAmbienceStarted());
    const OruSoundObject* loop = nullptr;
    OruSoundEmitter* emitter = nullptr;
    for (const std::unique_ptr<OruSoundObject>& sound : gOruSoundMgr->GetAmbientSounds()) {
        if (std::string(sound->GetName()) == "wind_loop.wav") {
            loop = sound.get();
        }
        // The hen is told from the plain sounds by her type, the loop above by its name.
        if (auto* found = dynamic_cast<OruSoundEmitter*>(sound.get())) {
            emitter = found;
        }
    }
    ASSERT_NE(loop, nullptr);
    ASSERT_NE(emitter, nullptr);
    EXPECT_STREQ(emitter->GetName(), "a_luckycluck.wav");
    EXPECT_EQ(emitter->GetFirstCount(), 3);
    ASSERT_EQ(gOruSoundMgr->GetLineSounds().size(), 1u);
    // This reference, like the loop and emitter pointers, is into the sound manager's own lists.
    // ResetMission empties those lists, so none of them is used after it.
    const LineSoundGroup& brook = *gOruSoundMgr->GetLineSounds().front();
    // Four points in a row make three pieces.
    EXPECT_EQ(brook.GetSegmentCount(), 3);
    int32_t sounding = 0;
    for (int32_t i = 0; i < brook.GetSegmentCount(); ++i) {
        sounding += brook.GetSegment(i).mSound ? 1 : 0;
    }
    EXPECT_GE(sounding, 1) << "the pieces nearest the listener";
    EXPECT_LE(sounding, 2);

    // The hen waits 6 to 12 s, then is heard at one of her spots.
    for (int frame = 0; frame < 300 && !emitter->IsPlaying(); ++frame) {
        RunFrame();
    }
    ASSERT_TRUE(emitter->IsPlaying());
    const KvVector3 at = emitter->GetParams().mSourcePosition;
    bool oneOfHerSpots = false;
    for (int32_t i = 0; i < emitter->GetFirstCount(); ++i) {
        const KvVector3& spot = emitter->GetFirstPoint(i);
        // Compared exactly, without a tolerance: the sound has to stand on one of the listed
        // points, not near it.
        oneOfHerSpots = oneOfHerSpots || (spot.x == at.x && spot.y == at.y && spot.z == at.z);
    }
    EXPECT_TRUE(oneOfHerSpots);
    EXPECT_GT(Heard(0.1).left, 0.01);

    gOruSoundMgr->ResetMission(true);
    EXPECT_TRUE(gOruSoundMgr->GetAmbientSounds().empty());
    EXPECT_TRUE(gOruSoundMgr->GetLineSounds().empty());
    Heard(6.0);
    EXPECT_LT(Heard(0.1).left, 1e-6) << "silent once the court's echo has rung out";
    EXPECT_FALSE(mLog.Contains("SOUND: Cannot Find")) << mLog.Text();
}

// Checks the music twice over: by its track, right after the death, and by its level, which has to
// climb while the fade goes on.
TEST_F(GameSoundGameTest, ThePlayersDeathPlaysDeathMusicOnceFadingIn) {
    auto* me =
        dynamic_cast<SimHuman*>(gKvGameObjectMgr->GetObject(gKvGameStateView->GetControlledObjectId()));
    ASSERT_NE(me, nullptr);
    me->ApplyWound(7, 0x03, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 40);
    RunFrame();
    const SoundTrack* music = gOruSoundMgr->GetTracks().GetCurrent();
    ASSERT_NE(music, nullptr) << mLog.Text();
    const std::string name = music->GetName().Chars();
    // Ten characters beginning with "death" leave five, room for one character and ".wav", so any
    // of several numbered pieces would do.
    EXPECT_TRUE(name.size() == 10 && name.rfind("death", 0) == 0) << name;
    EXPECT_EQ(music->GetLoops(), 0) << "once";
    EXPECT_TRUE(music->IsFadingIn());
    // The whump and the cry of the fall ring out first; the music goes on rising under them.
    for (int frame = 0; frame < 10; ++frame) {
        RunFrame();
        Heard(0.05);
    }
    // Must be above zero to be of use below, where the later level is compared with three times
    // this one.
    const double early = Heard(0.05).left;
    EXPECT_GT(early, 1e-3) << mLog.Text();
    // Another second of both clocks for the fade to climb.
    for (int frame = 0; frame < 20; ++frame) {
        RunFrame();
        Heard(0.05);
    }
    EXPECT_GT(Heard(0.05).left, early * 3.0) << "louder as it fades in";
}

// The game as a player starts it, up to its main menu, heard on the loopback device.
class MenuMusicGameTest : public TsRunningGameTest {
protected:
    void Frame(uint32_t ms) {
        mClock.AdvanceMs(ms);
        gOruGameMgr->Update();
    }
};

// Needs no mission: the game is started as far as its menu, and the menu's own music is followed
// through its fade-in, its looping and its fade-out.
TEST_F(MenuMusicGameTest, TheMainMenuPlaysMenuMusicFadedInAndLooping) {
    // The sample data is copied in before the game starts, so it is there when the music is looked
    // for.
    TsCopySampleData(mRoot);
    EnterFolder();
    ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
    gOruGameMgr->Setup();
    gOruGameMgr->Start();
    ASSERT_NE(gOruSoundMgr, nullptr);
    ASSERT_TRUE(gOruSoundMgr->IsDeviceActive()) << mLog.Text();
    // Just 80 ms in all, short enough for the music to be caught still fading in.
    for (int frame = 0; frame < 4; ++frame) {
        Frame(20);
    }
    const SoundTrack* music = gOruSoundMgr->GetTracks().GetCurrent();
    ASSERT_NE(music, nullptr) << "the main menu is shown" << mLog.Text();
    const std::string name = music->GetName().Chars();
    EXPECT_TRUE(name == "HX_main_theme.wav" || name == "action1.wav") << name;
    EXPECT_TRUE(music->IsMusic());
    EXPECT_EQ(music->GetLoops(), -1);
    EXPECT_TRUE(music->IsFadingIn());
    // Past the fade, and more than the one second of the sample piece: it loops.
    PlatAudioDevice& mixer = *KvSoundMgrPC::Instance().GetDevice();
    // Thirty rounds of 100 ms are three seconds on both clocks, the mixer rendering a tenth of a
    // second each time.
    for (int frame = 0; frame < 30; ++frame) {
        Frame(100);
        TsRenderLoopback(mixer, static_cast<size_t>(kTsLoopbackRate / 10));
    }
    // The same track object as before, so the music went on and was not replaced by another piece.
    // It also makes the pointer good for the checks that follow.
    ASSERT_EQ(gOruSoundMgr->GetTracks().GetCurrent(), music) << mLog.Text();
    EXPECT_FALSE(music->IsFadingIn());
    EXPECT_FLOAT_EQ(music->GetOutput(), 0.8f) << "a fifth below the music volume of the options";
    const auto frames = static_cast<size_t>(kTsLoopbackRate / 2);
    const TsStereoLevels heard = TsLevels(TsRenderLoopback(mixer, frames), 0, frames);
    // The sample piece is a sine of half the full scale, heard at the gain of 0.8.
    EXPECT_GT(heard.left, 0.1) << mLog.Text();
    EXPECT_LT(heard.left, 0.25) << "never above the sine itself at that gain";
    // Left and right may differ by a twentieth of the level, as music has no place in the world to
    // lean to.
    EXPECT_NEAR(heard.left, heard.right, heard.left * 0.05) << "flat, in the middle";
    EXPECT_FALSE(mLog.Contains("SOUND: Cannot Find")) << mLog.Text();

    // The music is not cut off at once: 25 rounds of 100 ms give the fade 2.5 seconds. The track
    // is gone after that, so the pointer to it must not be used again.
    gOruSoundMgr->StopMusic(true);
    for (int frame = 0; frame < 25; ++frame) {
        Frame(100);
        TsRenderLoopback(mixer, static_cast<size_t>(kTsLoopbackRate / 10));
    }
    EXPECT_EQ(gOruSoundMgr->GetTracks().GetCurrent(), nullptr);
    EXPECT_LT(TsLevels(TsRenderLoopback(mixer, frames), 0, frames).left, 1e-3) << "faded away";
}

} // namespace

namespace {

// The number under which the shooter is registered and by which the creation message asks for it;
// the two must agree.
constexpr uint16_t kCombatSoundShooterClass = 252;

// The rifleman's own ears hear a soldier of the yard fire past him, and his squad talk.
class CombatSoundGameTest : public GameSoundGameTest {
protected:
    void SetUp() override {
        GameSoundGameTest::SetUp();
        mPlayer = dynamic_cast<SimHuman*>(gKvGameObjectMgr->GetObject(KvControlledObjectId()));
        ASSERT_NE(mPlayer, nullptr);
    }
    // The one-shots whose names begin so; `at` takes the place of the last.
    static int32_t Count(const char* prefix, bool whizzes, KvVector3* at = nullptr) {
        int32_t count = 0;
        for (const std::unique_ptr<OruSoundObject>& sound : gOruSoundMgr->Get2DSounds()) {
            const std::string name = sound->GetName();
            // The names of the whizzes begin with "e_bullet_" too, so the prefix alone would count
            // them among the impacts. A name such as "e_bullet_wiz1" counts when whizzes is true
            // and is skipped when it is false.
            if (name.rfind(prefix, 0) == 0 && (name.rfind("e_bullet_wiz", 0) == 0) == whizzes) {
                ++count;
                // With no match the caller's vector is left as it was, so the count has to be
                // checked before the place is used.
                if (at) {
                    *at = sound->GetParams().mSourcePosition;
                }
            }
        }
        return count;
    }
    SimHuman* mPlayer = nullptr;
};

TEST_F(CombatSoundGameTest, AShotFiredPastThePlayerWhizzesByHimAndStrikesTheGroundBehindHim) {
    // The gun is a static of the shooter class, chosen before the object is made.
    TsFixedGunShooter::sGun = TsStraightestBulletGun();
    ASSERT_GE(TsFixedGunShooter::sGun, 0);
    gKvObjectFactory->Register(kCombatSoundShooterClass, &TsFixedGunShooter::Create);
    const int32_t shooterId = gKvGameObjectMgr->AllocateObjectId();
    KvGameMessage* create = KvGameMessage::Create(kMsgID_CreateGameObject);
    create->AddUShort(kCombatSoundShooterClass);
    create->AddLong(shooterId);
    create->AddChar(KvLocalPlayerSlot());
    KvPostToLocalPlayer(create);
    RunFrame();
    auto* shooter = dynamic_cast<TsFixedGunShooter*>(gKvGameObjectMgr->GetObject(shooterId));
    ASSERT_NE(shooter, nullptr) << mLog.Text();
    // The shooter stands in the player's room for the length of the shot and is taken out again
    // right after the frame that fires it.
    shooter->SetRoom(mPlayer->mRoom);

    // From 15 units ahead of him at shoulder height, down past his right side into the ground
    // 20 units behind him.
    const KvVector3 feet = mPlayer->GetPosition();
    const KvVector3 view = gOruSimulationMgr->GetSimCamera()->GetDirection();
    // Works on a copy, so the vector passed in keeps its length.
    const auto unit = [](KvVector3 v) { return v.Normalize(); };
    // The height is taken out before the length is made 1, so the distances below are measured
    // along the level ground even if he looks up or down.
    const KvVector3 ahead = unit(KvVector3(view.x, view.y, 0.0f));
    const KvVector3 right(ahead.y, -ahead.x, 0.0f);
    const KvVector3 muzzle = feet + ahead * 15.0f + KvVector3(0.0f, 0.0f, 1.5f);
    // With his feet at the origin and ahead along x, the shot goes from (15, 0, 1.5) to (-20, -1,
    // -0.5). It passes him after 15 of 35 units, about 0.43 to his right and 0.64 above his feet.
    // On level ground it strikes after three quarters of the way, at x = -11.25, which is why the
    // last check asks for more than 10 behind him.
    const KvVector3 ground = feet - ahead * 20.0f + right * 1.0f - KvVector3(0.0f, 0.0f, 0.5f);
    const KvVector3 aim = unit(ground - muzzle);
    Heard(0.5);
    KvGameMessage* shot = KvGameMessage::Create(kMsgID_Shot);
    shot->AddLong(shooterId);
    shot->AddChar(0);
    shot->AddFloat3(muzzle.x, muzzle.y, muzzle.z);
    shot->AddFloat3(aim.x, aim.y, aim.z);
    KvPostToLocalPlayer(shot);
    RunFrame();
    shooter->SetRoom(nullptr);

    KvVector3 whiz, impact;
    EXPECT_EQ(Count("e_bullet_wiz", true, &whiz), 1) << mLog.Text();
    // The whiz is placed near him and not at the muzzle, which is over 15 units away.
    EXPECT_LT((whiz - feet).Length(), 2.5f) << "where the shot passed him";
    ASSERT_EQ(Count("e_bullet_", false, &impact), 1) << "one impact";
    const TsStereoLevels heard = Heard(0.15);
    EXPECT_GT(heard.left + heard.right, 0.01) << mLog.Text();
    EXPECT_LT(KvVector3::Dot(impact - feet, ahead), -10.0f) << "behind him, where the bullet struck";
}

// Sends two voice lines for the same soldier: one from the local player, which must be heard, and
// one marked as a network peer's, which must be refused and logged.
TEST_F(CombatSoundGameTest, ASquadMatesAcknowledgementPlaysOverHisRadioAndAPeerSpeakingForHimIsRefused) {
    // The yard's other soldier, given the voice of a squad mate.
    SimHuman* mate = nullptr;
    // The first living human who is not the player.
    for (int32_t id = 0; id <= 256 && !mate; ++id) {
        auto* human = dynamic_cast<SimHuman*>(gKvGameObjectMgr->GetObject(id));
        if (human && human != mPlayer && !human->IsDead()) {
            mate = human;
        }
    }
    ASSERT_NE(mate, nullptr) << mLog.Text();
    mate->SetVoiceSet(0);
    uint8_t flat = 0;
    // The expected file is asked of the voice banks, so the test does not depend on a name written
    // here. The voice set has to be given first, as it picks the line.
    const char* file = gOruSoundMgr->GetVoiceBanks()->GetLine(0, mate->GetVoiceSet(), flat, 0);
    ASSERT_NE(file, nullptr);
    Heard(0.5);
    KvGameMessage* line = KvGameMessage::Create(kMsgID_VoiceEvent);
    line->AddInt(mate->GetId());
    // Adding kRadioLineBase asks for the radio form of a line; the 0 is the same line that was
    // looked up above.
    line->AddInt(OruSoundMgr::kRadioLineBase + 0);
    line->AddFloat(0.0f);
    line->AddInt(-1);
    line->AddInt(0);
    KvPostToLocalPlayer(line);
    RunFrame();
    ASSERT_TRUE(mate->IsVoicePlaying()) << mLog.Text();
    bool onHisRadio = false;
    // The name alone would also match a sound that has ended, so it has to be playing as well.
    for (const std::unique_ptr<OruSoundObject>& sound : gOruSoundMgr->Get3DSounds()) {
        onHisRadio = onHisRadio || (std::string(sound->GetName()) == file && sound->IsPlaying());
    }
    EXPECT_TRUE(onHisRadio) << file;
    const TsStereoLevels heard = Heard(0.1);
    EXPECT_GT(heard.left + heard.right, 0.01) << mLog.Text();
    EXPECT_FALSE(mLog.Contains("SOUND: Cannot Find")) << mLog.Text();

    KvGameMessage* forged = KvGameMessage::Create(kMsgID_VoiceEvent);
    forged->AddInt(mate->GetId());
    forged->AddInt(2);
    forged->AddFloat(0.0f);
    forged->AddInt(-1);
    forged->AddInt(0);
    // Sender 3 is neither the mate's owner nor the server, the two the log line names as entitled
    // to speak for him.
    forged->SetSender(3);
    forged->SetFromNetwork(true);
    forged->SetRecipients(~uint64_t{0});
    // Given to Send instead of being queued, and the log is read with no frame run in between.
    gKvGameMessageMgr->Send(forged, 0);
    forged->RemoveRef();
    EXPECT_TRUE(
        mLog.Contains("OruSoundMgr::HandleVoiceEvent: line 2 from system ID 3 refused, it neither owns "
                      "speaker " +
                      std::to_string(mate->GetId()) + " nor serves"))
        << mLog.Text();
}

} // namespace
