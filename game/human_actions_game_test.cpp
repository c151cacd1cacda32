/*
 * Drives soldiers of a sample mission through key messages and direct calls, then checks the
 * motions, counters, sounds, messages and replicated state that follow. The tests share one
 * pattern: load the mission, switch the AI off, pick soldiers by position in Soldiers(), put them
 * in a known state, post keys and step the server with RunFrame until a flag changes or a frame
 * limit runs out. Tests that need to see a server message register the fixture's tap before they
 * cause it, because the tap holds just what arrived after registration. Clips are compared by
 * pointer with the ones the motion table returns.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "ai/core/oru_ai_mgr.h"
#include "animation/character/motion_manager_interface.h"
#include "animation/human/human_motion.h"
#include "animation/motion/motion_clip.h"
#include "animation/motion/motion_table.h"
#include "data/files/actor_file.h"
#include "data/files/inventory.h"
#include "data/files/kit_firearm.h"
#include "framework/console/console.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/motion/motion_names.h"
#include "objects/human/sim_human.h"
#include "testsupport/framework/fake_sound_mgr.h"
#include "testsupport/game/sample_mission_server.h"
#include "ui/managers/oru_ui_data_mgr.h"

namespace {

// Records the messages it is registered for, so that a test can count them after running frames.
// Ids are kept in order of arrival and are not cleared between the phases of a test, so counts are
// running totals.
class HumanActionsGameTap {
public:
    void OnMessage(KvGameMessage* message) {
        // The id is stored before the casualty check, so Count also covers casualty messages whose
        // parameters are not unpacked.
        mIds.push_back(message->GetId());
        // The count check comes before the reads because the highest index used is 5, which needs
        // all six parameters. A casualty message of another shape is counted but adds no Casualty
        // record.
        if (message->GetId() == kMsgID_SoldierCasualty && message->GetParamCount() == 6) {
            mCasualties.push_back({message->GetParam(0)->GetLong(), message->GetParam(2)->GetUChar(),
                                   message->GetParam(5)->GetInt()});
        }
    }
    // Walks the whole list on each call and returns 0 for an id that was not seen.
    size_t Count(uint16_t id) const {
        size_t n = 0;
        for (int seen : mIds) {
            n += seen == id ? 1 : 0;
        }
        return n;
    }
    std::vector<int> mIds;
    struct Casualty {
        // Taken from parameter 0 and compared with SimHuman::GetId() to find whose casualty this
        // is.
        int32_t soldier;
        // Bit flags from parameter 2. Test them with a mask such as SimHuman::kWoundKilled, not
        // for equality, since other bits may be set too.
        uint8_t flags;
        // Taken from parameter 5. It serves as an index into MotionNameCheck and is compared with
        // the target's own mDeathMotion.
        int32_t deathMotion;
    };
    std::vector<Casualty> mCasualties;
};

// The sample mission's soldiers on a dedicated server of the real managers, their motions the
// sample's.
class HumanActionsGameTest : public TsSampleMissionServerTest {
protected:
    // Starts the server on the field map but loads no mission: each test calls LoadMission first,
    // before it asks for Soldiers() or touches the AI manager.
    void SetUp() override { StartServer(TsSampleFieldMap()); }
    void TearDown() override {
        // The handlers registered by the tests point at mTap, a member of this fixture, so they
        // have to go while the message manager still exists and before the fixture is destroyed.
        // Unregistering goes by the tap's identity, so tests need not keep their handlers. The
        // null check covers a manager that was not there.
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(&mTap));
        }
        TsSampleMissionServerTest::TearDown();
    }
    // Posts one key change for one soldier. The parameter order is part of the message: the
    // soldier's id as a long first, then the pressed state as a bool. A key stays down until a
    // second call posts false, so tests pair the calls.
    void Key(const SimHuman& soldier, uint16_t id, bool pressed) {
        KvGameMessage* key = KvGameMessage::Create(id);
        key->AddLong(soldier.GetId());
        key->AddBool(pressed);
        PostAndRun(key);
    }

    HumanActionsGameTap mTap;
};

// The forward key makes the soldier play the sample walk, and the walk's own stored speed is the
// speed he moves at.
TEST_F(HumanActionsGameTest, ASoldierGivenTheForwardKeyMovesAtTheSampleWalksSpeed) {
    LoadMission();
    // With the AI off, the soldier's movement can be put down to the posted keys.
    gOruAIMgr->SetAIEnabled(false);
    const std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_FALSE(soldiers.empty()) << mLog.Text();
    SimHuman& soldier = *soldiers[0];
    ASSERT_TRUE(soldier.TeleportTo(KvVector3(0.0f, 0.0f, 0.0f)));
    soldier.SetHeading(0.0f);
    IMotionManager* character = soldier.GetMotion().GetCharacter();
    ASSERT_NE(character, nullptr);

    MotionClip* walk = gOruUIDataMgr->GetMotionTable().FindMotion(KvString("087_tum_w2"));
    ASSERT_NE(walk, nullptr) << "the sample walk";
    KvVector3 perFrame;
    walk->GetDisplacement(perFrame);
    const ActorFile* actor = soldier.GetActorData();
    ASSERT_NE(actor, nullptr);
    // The clip's displacement is per frame, so 60 frames a second and the actor's x scale turn it
    // into units per second. A displacement of 0.025 at scale 1 would give 0.025 * 60 = 1.5.
    const float speed = perFrame.x * 60.0f * actor->mScaleX;
    // Without this floor a walk with no stored displacement would let a soldier who stands still
    // pass the speed checks below.
    ASSERT_GT(speed, 0.5f);

    Key(soldier, kMsgID_MoveForward, true);
    for (int frame = 0; frame < 60; ++frame) {
        RunFrame();
    }
    MotionClip* playing = character->GetChannelMotion(KvString());
    ASSERT_NE(playing, nullptr);
    EXPECT_EQ(playing, walk);
    // Each frame poses the skeleton from its channels: the walk swings the thigh.
    const KvString& thigh = soldier.GetMotion().GetBoneMap()->GetBoneNodeName(18);
    KvVector3 at;
    KvQuaternion before;
    KvQuaternion after;
    ASSERT_TRUE(character->GetBoneTransform(thigh, at, before));
    for (int frame = 0; frame < 5; ++frame) {
        RunFrame();
    }
    ASSERT_TRUE(character->GetBoneTransform(thigh, at, after));
    // The dot product of two unit quaternions is the cosine of half the angle between them, and
    // the absolute value is taken because q and -q are the same rotation. A result below 0.99999
    // means a turn of more than about half a degree over the five frames.
    EXPECT_LT(std::fabs(before.x * after.x + before.y * after.y + before.z * after.z + before.w * after.w),
              0.99999f)
        << "the thigh turned";
    EXPECT_FALSE(character->GetBoundingBox()->IsEmpty());
    EXPECT_NEAR(soldier.GetMotion().mRootSpeed.x, speed, 1e-4f);
    const KvVector3 v = soldier.mState.mVelocity;
    // The length over x and y is compared, so the check does not depend on which way the soldier
    // faces.
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y), speed, 1e-3f) << v.x << ", " << v.y;
    Key(soldier, kMsgID_MoveForward, false);
    for (int frame = 0; frame < 60; ++frame) {
        RunFrame();
    }
    EXPECT_EQ(character->GetChannelMotion(KvString()),
              gOruUIDataMgr->GetMotionTable().FindMotion(KvString("002_tum_cyc_a")))
        << "back to the idle";
    EXPECT_NEAR(soldier.GetMotion().mRootSpeed.Length(), 0.0f, 1e-6f);
}

// A grenade in hand: the press winds up, the release throws, and the server hears of the launch.
TEST_F(HumanActionsGameTest, ASoldierThrowsAGrenadeAndTheServerHearsOfIt) {
    LoadMission();
    gOruAIMgr->SetAIEnabled(false);
    const std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_FALSE(soldiers.empty()) << mLog.Text();
    SimHuman& soldier = *soldiers[0];
    // Registered before the key is pressed, so that no launch can be missed.
    gKvGameMessageMgr->RegisterProcessor(
        kMsgID_ProjectileLaunch,
        new KvGameMessageHandler<HumanActionsGameTap>(&mTap, &HumanActionsGameTap::OnMessage), 0, 1);

    constexpr int8_t kSlot = 2;
    soldier.GetInventory()->AddThrownItemByName(kSlot, KvFileName("grenade_he40.prj"), 2);
    soldier.SelectItem(kSlot);
    RunFrame();
    ASSERT_EQ(soldier.GetInventory()->GetCount(kSlot), 2);

    Key(soldier, kMsgID_UseItem, true);
    for (int frame = 0; frame < 5; ++frame) {
        RunFrame();
    }
    // The throw hangs on this release. The loop after it stops at the first launch seen, or after
    // 150 frames, in which case the count below is 0 and the test fails with the log.
    Key(soldier, kMsgID_UseItem, false);
    for (int frame = 0; frame < 150 && mTap.Count(kMsgID_ProjectileLaunch) == 0; ++frame) {
        RunFrame();
    }
    EXPECT_EQ(mTap.Count(kMsgID_ProjectileLaunch), 1u) << mLog.Text();
    // Two grenades were added, so one throw must leave exactly one.
    EXPECT_EQ(soldier.GetInventory()->GetCount(kSlot), 1);
}

// A soldier holding his second slot, shot dead standing on level ground: the death message names
// the torso death the motions choose for that slot, and the body plays it to its end.
TEST_F(HumanActionsGameTest, ASoldierShotDeadPlaysTheDeathItsMessageNamesToTheEnd) {
    LoadMission();
    gOruAIMgr->SetAIEnabled(false);
    const std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_GE(soldiers.size(), 2u) << mLog.Text();
    SimHuman& shooter = *soldiers[0];
    SimHuman& target = *soldiers[1];
    ASSERT_TRUE(target.TeleportTo(KvVector3(0.0f, 0.0f, 0.0f)));
    target.SetHeading(0.0f);
    // Slots count from zero, so index 1 is the second slot. A grenade is added just when the
    // mission's kit left it empty, since the death motion expected below depends on holding this
    // slot.
    if (!target.GetInventory()->GetItem(1)) {
        target.GetInventory()->AddThrownItemByName(1, KvFileName("grenade_he40.prj"), 1);
    }
    ASSERT_TRUE(target.GetInventory()->GetItem(1)) << "something in his second slot";
    target.SelectItem(1);
    auto* rifle = dynamic_cast<KitFirearm*>(shooter.GetInventory()->GetItem(0));
    ASSERT_NE(rifle, nullptr);
    gKvGameMessageMgr->RegisterProcessor(
        kMsgID_SoldierCasualty,
        new KvGameMessageHandler<HumanActionsGameTap>(&mTap, &HumanActionsGameTap::OnMessage), 0, 1);
    RunFrame();

    // One hit need not kill, so the same hit is repeated up to 100 times. Energy and the bone code
    // are set afresh on each pass so that every hit starts from the same values, and the frame
    // after the hit lets the server handle its messages before IsDead is asked again.
    for (int shot = 0; shot < 100 && !target.IsDead(); ++shot) {
        float energy = 1.0f;
        uint32_t code = 0;
        SimHuman::SetHitBoneBits(3, code);
        target.ApplyShotHit(&shooter, rifle->GetItemId(), code, 20.0f, {}, {}, {}, {1.0f, 0.0f, 0.0f},
                            energy);
        RunFrame();
    }
    ASSERT_TRUE(target.IsDead()) << mLog.Text();
    // Points into the tap's vector, which may move its storage when another casualty arrives, so
    // it must not be used after the next RunFrame. Earlier hits may have left records without the
    // killed flag, hence the mask test. If several records match, the last one wins.
    const HumanActionsGameTap::Casualty* killing = nullptr;
    for (const HumanActionsGameTap::Casualty& c : mTap.mCasualties) {
        if (c.soldier == target.GetId() && (c.flags & SimHuman::kWoundKilled)) {
            killing = &c;
        }
    }
    ASSERT_NE(killing, nullptr);
    EXPECT_EQ(killing->deathMotion, 551);
    // Ties the number to a name: entry 551 of MotionNameCheck has to be the clip looked up in the
    // motion table below, so a reordered name table shows up here.
    EXPECT_STREQ(MotionNameCheck[killing->deathMotion], "745_tud_torso_f2");
    EXPECT_EQ(target.GetMotion().mDeathMotion, killing->deathMotion) << "applied as the message says";

    MotionClip* death = gOruUIDataMgr->GetMotionTable().FindMotion(KvString("745_tud_torso_f2"));
    ASSERT_NE(death, nullptr) << "the sample death";
    // Latched over the loop, because the channel need not still show the clip in the frame where
    // mDeathMotionDone turns true.
    bool played = false;
    for (int frame = 0; frame < 200 && !target.GetMotion().mDeathMotionDone; ++frame) {
        RunFrame();
        played = played || target.GetMotion().GetCharacter()->GetChannelMotion(KvString()) == death;
    }
    EXPECT_TRUE(played);
    EXPECT_TRUE(target.GetMotion().mDeathMotionDone) << "played to its end";
}

// The peek-left key leans the soldier and his snapshot says so.
TEST_F(HumanActionsGameTest, APeekKeyLeansTheSoldierAndItsSnapshotCarriesThePeek) {
    LoadMission();
    gOruAIMgr->SetAIEnabled(false);
    const std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_FALSE(soldiers.empty()) << mLog.Text();
    SimHuman& soldier = *soldiers[0];
    ASSERT_TRUE(soldier.TeleportTo(KvVector3(0.0f, 0.0f, 0.0f)));
    RunFrame();
    MotionClip* lean = gOruUIDataMgr->GetMotionTable().FindMotion(KvString("2030_tum_pk_l"));
    ASSERT_NE(lean, nullptr) << "the sample lean";
    Key(soldier, kMsgID_PeekLeft, true);
    for (int frame = 0; frame < 5; ++frame) {
        RunFrame();
    }
    EXPECT_EQ(soldier.GetMotion().GetCharacter()->GetChannelMotion(KvString()), lean);
    EXPECT_TRUE(soldier.GetMotion().mPeekActive);
    // mState is checked apart from the motion's own mPeekActive, so a lean that plays but is not
    // copied into the replicated state fails here.
    EXPECT_EQ(soldier.mState.mPostureB, 1u) << "the replicated peek";
    Key(soldier, kMsgID_PeekLeft, false);
    for (int frame = 0; frame < 3; ++frame) {
        RunFrame();
    }
    EXPECT_EQ(soldier.mState.mPostureB, 0u);
    EXPECT_FALSE(soldier.GetMotion().mPeekActive);
}

// A reload on the move: the magazine goes in on the arms while the legs walk, the reload sound
// starts once at its frame and the magazine is changed when the motion ends.
TEST_F(HumanActionsGameTest, AReloadKeyChangesMagazinesOnTheArmsWithOneReloadSound) {
    LoadMission();
    gOruAIMgr->SetAIEnabled(false);
    const std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_FALSE(soldiers.empty()) << mLog.Text();
    SimHuman& soldier = *soldiers[0];
    ASSERT_TRUE(soldier.TeleportTo(KvVector3(0.0f, 0.0f, 0.0f)));
    soldier.SelectItem(0);
    auto* rifle = dynamic_cast<KitFirearm*>(soldier.GetInventory()->GetItem(0));
    ASSERT_NE(rifle, nullptr);
    ASSERT_EQ(rifle->GetWeaponMotionType(), 1);
    // One shot gone: a full magazine is not changed.
    rifle->UseRound();
    const uint16_t magazine = rifle->GetCurrentMagazine();
    // Not handed to anything, so constructing it is what puts it in place to record. It therefore
    // has to exist before the reload starts and outlive the loop that plays it.
    TsFakeSoundMgr sounds;
    gKvGameMessageMgr->RegisterProcessor(
        kMsgID_MagazineChanged,
        new KvGameMessageHandler<HumanActionsGameTap>(&mTap, &HumanActionsGameTap::OnMessage), 0, 1);
    // Walking must begin before the reload key goes down: the arms-only reload checked below is
    // the one for a soldier on the move.
    Key(soldier, kMsgID_MoveForward, true);
    RunFrame();
    Key(soldier, kMsgID_ChangeMagazine, true);
    MotionClip* change = gOruUIDataMgr->GetMotionTable().FindMotion(KvString("183_tue_snp_mag3"));
    ASSERT_NE(change, nullptr) << "the sample magazine change";
    const KvString& arm = soldier.GetMotion().GetBoneMap()->GetBoneNodeName(11);
    bool onArms = false;
    // The first two passes run whether or not mReloading is set, which gives the key message time
    // to start the reload. From then on the loop ends as soon as the flag drops, or at 100 frames.
    for (int frame = 0; frame < 100 && (soldier.GetMotion().mReloading || frame < 2); ++frame) {
        if (soldier.GetMotion().mReloading) {
            onArms = onArms || soldier.GetMotion().GetCharacter()->GetChannelMotion(arm) == change;
            EXPECT_TRUE(soldier.GetMotion().mReloadArmsOnly);
            // The channel that carries the walk must not be taken over by the magazine change, or
            // the legs would stop walking.
            EXPECT_NE(soldier.GetMotion().GetCharacter()->GetChannelMotion(KvString()), change);
        }
        RunFrame();
    }
    EXPECT_TRUE(onArms);
    EXPECT_FALSE(soldier.GetMotion().mReloading);
    size_t reloadSounds = 0;
    for (const auto& played : sounds.mPlayedAt) {
        reloadSounds += played.mFile == "w_m16_rl.wav" ? 1 : 0;
    }
    EXPECT_EQ(reloadSounds, 1u);
    EXPECT_EQ(mTap.Count(kMsgID_MagazineChanged), 1u) << "the magazine goes in once";
    EXPECT_NE(rifle->GetCurrentMagazine(), magazine);
    Key(soldier, kMsgID_MoveForward, false);
}

// A game saved while one soldier changes magazines and another winds up a throw: loading it puts
// both back where they were, and the magazine change carries on to its end again.
TEST_F(HumanActionsGameTest, ASavedGameResumesAMagazineChangeAndAThrowUnderWay) {
    LoadMission();
    gOruAIMgr->SetAIEnabled(false);
    const std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_GE(soldiers.size(), 2u) << mLog.Text();
    SimHuman& loader = *soldiers[0];
    SimHuman& thrower = *soldiers[1];
    ASSERT_TRUE(loader.TeleportTo(KvVector3(0.0f, 0.0f, 0.0f)));
    loader.SelectItem(0);
    constexpr int8_t kSlot = 2;
    thrower.GetInventory()->AddThrownItemByName(kSlot, KvFileName("grenade_he40.prj"), 2);
    thrower.SelectItem(kSlot);
    for (uint16_t id : {kMsgID_MagazineChanged, kMsgID_ProjectileLaunch}) {
        gKvGameMessageMgr->RegisterProcessor(
            id, new KvGameMessageHandler<HumanActionsGameTap>(&mTap, &HumanActionsGameTap::OnMessage), 0, 1);
    }
    RunFrame();
    Key(loader, kMsgID_ChangeMagazine, true);
    Key(thrower, kMsgID_UseItem, true);
    for (int frame = 0; frame < 5; ++frame) {
        RunFrame();
    }
    // References to live state, which goes on changing with each frame. That is why the two timers
    // are copied by value just before the save.
    const HumanMotion& reload = loader.GetMotion();
    const HumanMotion& wind = thrower.GetMotion();
    ASSERT_TRUE(reload.mReloading) << mLog.Text();
    ASSERT_TRUE(wind.mThrowActive || wind.mThrowPending) << mLog.Text();
    const float reloadTimer = reload.mReloadTimer;
    const float throwTimer = wind.mThrowTimer;
    KvConsole* console = KvConsole::Get();
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(console->ExecuteText(false, "SaveGame actions.sav"));

    // Both run to their ends once.
    Key(thrower, kMsgID_UseItem, false);
    // Finishing both actions before loading moves the world away from the saved state: the reload
    // is over and a grenade is gone. The checks after the load can then pass only if the save
    // really brought these back.
    for (int frame = 0; frame < 200 && (reload.mReloading || mTap.Count(kMsgID_ProjectileLaunch) == 0);
         ++frame) {
        RunFrame();
    }
    ASSERT_FALSE(reload.mReloading);
    ASSERT_EQ(mTap.Count(kMsgID_MagazineChanged), 1u);
    ASSERT_EQ(mTap.Count(kMsgID_ProjectileLaunch), 1u);

    const int32_t loaderId = loader.GetId();
    const int32_t throwerId = thrower.GetId();
    // Cleared so that the search for soldier messages below sees just what the load itself wrote.
    mLog.Clear();
    ASSERT_TRUE(console->ExecuteText(false, "LoadGame actions.sav"));
    EXPECT_FALSE(mLog.Contains("SimHuman: ")) << mLog.Text();
    SimHuman* loaded = nullptr;
    SimHuman* throwing = nullptr;
    // Soldiers are looked up again by id, since the load may have replaced the objects. The
    // references taken before it must not be used from here on.
    for (SimHuman* soldier : Soldiers()) {
        loaded = soldier->GetId() == loaderId ? soldier : loaded;
        throwing = soldier->GetId() == throwerId ? soldier : throwing;
    }
    ASSERT_TRUE(loaded && throwing);
    const HumanMotion& reloadAgain = loaded->GetMotion();
    const HumanMotion& windAgain = throwing->GetMotion();
    EXPECT_TRUE(reloadAgain.mReloading);
    // Exact equality is intended. No frame runs between the load and these checks, so the timers
    // must come back exactly as saved.
    EXPECT_EQ(reloadAgain.mReloadTimer, reloadTimer);
    EXPECT_TRUE(windAgain.mThrowActive || windAgain.mThrowPending);
    EXPECT_EQ(windAgain.mThrowTimer, throwTimer);
    EXPECT_EQ(throwing->GetInventory()->GetCount(kSlot), 2) << "the grenade is back in hand";

    // The loaded thrower still holds his grenade wound up: letting go throws it.
    Key(*throwing, kMsgID_UseItem, false);
    // The tap is not part of the saved game, so its counts carry on from 1 and the second launch
    // is awaited as a total of 2.
    for (int frame = 0; frame < 200 && (reloadAgain.mReloading || mTap.Count(kMsgID_ProjectileLaunch) < 2);
         ++frame) {
        RunFrame();
    }
    EXPECT_FALSE(reloadAgain.mReloading);
    EXPECT_EQ(mTap.Count(kMsgID_MagazineChanged), 2u) << "the resumed change puts a magazine in";
    EXPECT_EQ(mTap.Count(kMsgID_ProjectileLaunch), 2u) << "the resumed throw is released";
    EXPECT_EQ(throwing->GetInventory()->GetCount(kSlot), 1);
}

// The stance key crouches a soldier standing still and, pressed again, stands him up: each
// change ends on the new posture's sample idle, and his snapshot then carries the posture.
TEST_F(HumanActionsGameTest, TheStanceKeyCrouchesASoldierAndStandsHimUpAgain) {
    LoadMission();
    gOruAIMgr->SetAIEnabled(false);
    const std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_FALSE(soldiers.empty()) << mLog.Text();
    SimHuman& soldier = *soldiers[0];
    ASSERT_TRUE(soldier.TeleportTo(KvVector3(0.0f, 0.0f, 0.0f)));
    RunFrame();
    const HumanMotion& motion = soldier.GetMotion();
    IMotionManager* character = motion.GetCharacter();
    ASSERT_NE(character, nullptr);
    // The order matters, because the key toggles: the soldier starts at posture 0, the first press
    // takes him to 1 and the second back to 0.
    const struct {
        int32_t posture;
        const char* idle;
    } changes[] = {{1, "301_tcm_cyc_a"}, {0, "002_tum_cyc_a"}};
    for (const auto& change : changes) {
        SCOPED_TRACE(change.idle);
        MotionClip* idle = gOruUIDataMgr->GetMotionTable().FindMotion(KvString(change.idle));
        ASSERT_NE(idle, nullptr) << "the sample idle";
        Key(soldier, kMsgID_ToggleStance, true);
        RunFrame();
        // The motion's posture switches within one frame of the press, while mPostureTransition
        // stays set until the change has played out. The replicated mPostureA is read after that.
        EXPECT_EQ(motion.mPosture, change.posture);
        EXPECT_TRUE(motion.mPostureTransition);
        for (int frame = 0; frame < 300 && motion.mPostureTransition; ++frame) {
            RunFrame();
        }
        EXPECT_FALSE(motion.mPostureTransition);
        EXPECT_EQ(character->GetChannelMotion(KvString()), idle);
        EXPECT_EQ(soldier.mState.mPostureA, static_cast<uint32_t>(change.posture));
        // The key goes up and a frame runs before the next pass, so that its press counts as a new
        // one.
        Key(soldier, kMsgID_ToggleStance, false);
        RunFrame();
    }
}

} // namespace
