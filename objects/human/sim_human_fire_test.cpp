/*
 * Checks a soldier's firing and what happens to him when he is hit, from the trigger through ray
 * tests and wounds to the death motion. FireTestData replaces the global data manager, so tests
 * tune guns, armour and combat factors by writing its members. Firing tests send key messages and
 * step the soldier, then count the recorded shot messages; damage tests call the hit, blast, fall
 * and wound methods directly. Shot and blast damage is posted as a casualty message, while
 * ApplyWound is what changes the soldier's wound state, so the two halves are tested apart. Random
 * choices are either seeded or checked as a range.
 */
#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "animation/human/human_motion.h"
#include "data/files/actor_file.h"
#include "data/files/campaign_state_file.h"
#include "data/files/combat_model_file.h"
#include "data/files/explosion_data.h"
#include "data/files/gun_file.h"
#include "data/files/hand_held_item_file.h"
#include "data/files/kit_firearm.h"
#include "foundation/maths/random.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/motion/motion_names.h"
#include "testsupport/objects/sim_human_test_fixture.h"

namespace {

constexpr uint16_t kFireAutoGun = 3;
constexpr uint16_t kFireBurstGun = 4;
constexpr uint16_t kFireTargetDevice = 9;

// Two guns, a target device, the combat model and one actor for every soldier.
class FireTestData final : public OruDefaultDataMgr {
public:
    // Installs itself as the global data manager; the destructor puts the former one back. Both
    // guns fire 600 rounds a minute, one round every 0.1 s, and the timing tests are worked out
    // from that rate.
    FireTestData() : mPrevious(gIOruDataMgr) {
        gIOruDataMgr = this;
        SelectiveOption automatic;
        automatic.mRateOfFire = 600;
        automatic.mRoundsPerPull = 1;
        automatic.mFullAuto = 1;
        mAuto.mSelectiveOptions.Add(automatic);
        mAuto.mMagazineCapacity = 30;
        SelectiveOption burst;
        burst.mRateOfFire = 600;
        burst.mRoundsPerPull = 3;
        mBurst.mSelectiveOptions.Add(burst);
        mBurst.mMagazineCapacity = 30;
        for (GunFile* gun : {&mAuto, &mBurst}) {
            gun->mVelocityCoefficients[0] = 1.0f;
            gun->mKillCoefficients[0] = 4000.0f;
        }
        mDevice.mType = 4;
        mModel.mBallisticHeadFactor = 4.0f;
        mModel.mBallisticChestFactor = 1.5f;
        mModel.mBallisticLowerLegFactor = 0.45f;
        // Index 3 is armour level 3. The huge factor makes that armour stop a chest shot, which
        // the seeded table relies on.
        mModel.mBallisticArmoredChestFactors[3] = 1.0e6f;
        mActor.mWeapon = 3;
    }
    ~FireTestData() { gIOruDataMgr = mPrevious; }
    FireTestData(const FireTestData&) = delete;
    FireTestData& operator=(const FireTestData&) = delete;

    // An id other than the two guns gives null. The damage gate test uses 77 to reach the path for
    // a gun without data.
    GunFile* GetGun(uint16_t id) const override {
        return id == kFireAutoGun ? const_cast<GunFile*>(&mAuto)
                                  : (id == kFireBurstGun ? const_cast<GunFile*>(&mBurst) : nullptr);
    }
    HandHeldItemFile* GetHandHeldItem(uint16_t id) const override {
        return id == kFireTargetDevice ? const_cast<HandHeldItemFile*>(&mDevice) : nullptr;
    }
    ActorFile* GetActorByName(const KvString&) override { return &mActor; }
    CombatModelFile* GetCombatModel() override { return &mModel; }
    // Null unless a test sets mCampaign, so soldiers normally load without a campaign record.
    CampaignStateFile* GetCurrentCampaignState() const override { return mCampaign; }

    GunFile mAuto;
    GunFile mBurst;
    HandHeldItemFile mDevice;
    CombatModelFile mModel;
    ActorFile mActor;
    CampaignStateFile* mCampaign = nullptr;

private:
    IOruDataMgr* mPrevious;
};

class SimHumanFireTest : public SimHumanTest {
protected:
    // Gives the gun two magazines and selects it. The player flag and the owner are parameters
    // because the empty click depends on the first and the message recipients on the second.
    std::unique_ptr<SimHuman> Armed(int32_t id, uint16_t gun, bool player = true, int8_t owner = 0) {
        HumanCreation creation;
        creation.mPlayer = player;
        auto human = Make(id, owner, creation);
        human->GetInventory()->AddFirearmById(0, gun, 2);
        human->SelectItem(0);
        return human;
    }
    size_t Shots() const { return mMessages.Count(kMsgID_Shot); }
    // Gives the newest casualty message, or null when none was posted; callers check for null
    // before they read parameters.
    const TsRecordedMessage* LastWound() const {
        const std::vector<const TsRecordedMessage*> wounds = mMessages.WithId(kMsgID_SoldierCasualty);
        return wounds.empty() ? nullptr : wounds.back();
    }

    FireTestData mData;
};

// At 10 rounds a second the total is trunc(10 t) + 1, with t counted from the frame before the
// press and the 1 being the round fired at once. At t = 0.11 that is trunc(1.1) + 1 = 2, at t =
// 0.17 still 2 and at t = 0.23 it is 3.
TEST_F(SimHumanFireTest, AHeldAutomaticTriggerFiresTheRoundsDueSinceTheFrameOfThePress) {
    auto human = Armed(10, kFireAutoGun);
    Step(*human, 50);
    // Read before the key goes down, because the rounds due are counted from this moment and not
    // from the end of the step that handles the press.
    const float frameStart = mClock.GetGameTime() + 0.0f;
    Key(10, kMsgID_UseItem, true);
    Step(*human, 50);
    EXPECT_EQ(Shots(), 1u) << "the frame of the press";
    EXPECT_EQ(mMessages.Count(kMsgID_BeginFiring), 1u);
    float lastStep = mClock.GetGameTime();
    for (int frame = 0; frame < 12; ++frame) {
        const size_t before = Shots();
        Step(*human, 60);
        const float t = mClock.GetGameTime() - frameStart;
        EXPECT_EQ(Shots(), static_cast<size_t>(std::trunc(10.0f * t)) + 1) << "t " << t;
        // mWeaponTimeB holds the time of the last step that fired, so it must stand still through
        // frames in which no round falls due.
        if (Shots() != before) {
            lastStep = mClock.GetGameTime();
        }
        EXPECT_FLOAT_EQ(human->mState.mWeaponTimeB, lastStep);
    }
    Key(10, kMsgID_UseItem, false);
    Step(*human, 10);
    EXPECT_EQ(human->mState.mWeaponByte, 0) << "full automatic stops on release";
    EXPECT_EQ(mMessages.Count(kMsgID_EndFiring), 1u);
}

// The key is held for a full second, time enough for ten rounds at this rate, yet three are fired.
// The single BeginFiring shows that holding the trigger does not start a second burst.
TEST_F(SimHumanFireTest, ABurstFiresExactlyItsRoundsAndStopsOnTheNextStep) {
    auto human = Armed(10, kFireBurstGun);
    Step(*human, 50);
    Key(10, kMsgID_UseItem, true);
    for (int frame = 0; frame < 10; ++frame) {
        Step(*human, 100);
    }
    EXPECT_EQ(Shots(), 3u);
    EXPECT_EQ(human->mState.mWeaponByte, 0);
    EXPECT_EQ(mMessages.Count(kMsgID_EndFiring), 1u);
    EXPECT_EQ(mMessages.Count(kMsgID_BeginFiring), 1u) << "the held trigger pulls once";
}

TEST_F(SimHumanFireTest, APressTooSoonAfterTheLastShotOrOnAnEmptyMagazineFiresNothing) {
    struct Case {
        const char* what;
        bool player;
        bool empty;
        float sinceLastShot;
        size_t clicks;
    };
    // At 600 a minute rounds are 0.1 s apart, so 0.05 s is too soon and stays silent. The empty
    // cases wait 10 s to rule the rate out, and only the player's soldier clicks.
    const Case cases[] = {
        {"0.05 s after the last shot at 600 a minute", true, false, 0.05f, 0},
        {"empty, the player's soldier", true, true, 10.0f, 1},
        {"empty, another soldier", false, true, 10.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mMessages.Clear();
        mSound.mPlayed2D.clear();
        auto human = Armed(10, kFireAutoGun, c.player);
        Step(*human, 50);
        // Moves the time of the last shot back instead of firing one, so the shot count stays at
        // 0.
        human->mState.mWeaponTimeB = mClock.GetGameTime() - c.sinceLastShot;
        if (c.empty) {
            auto* firearm = static_cast<KitFirearm*>(human->GetInventory()->GetItem(0));
            // Drains the current magazine alone. The second one stays full, and the pull must not
            // draw on it.
            while (firearm->GetRounds(firearm->GetCurrentMagazine()) > 0) {
                firearm->UseRound();
            }
        }
        // Sets the trigger flag and calls the action directly, without a step in between, so the
        // case tests the one pull and nothing else.
        human->mState.mItemFlags = SimHuman::kActionTrigger;
        human->PullTrigger();
        EXPECT_EQ(Shots(), 0u);
        EXPECT_EQ(mMessages.Count(kMsgID_BeginFiring), 0u);
        ASSERT_EQ(mSound.mPlayed2D.size(), c.clicks);
        if (c.clicks) {
            EXPECT_EQ(mSound.mPlayed2D[0].mFile, "c_trigger.wav");
            EXPECT_FLOAT_EQ(mSound.mPlayed2D[0].mVolume, 0.25f);
        }
        // The next case makes another soldier with id 10. This one gives up its message handlers
        // and its entry in the object table before the end of the scope destroys it, so neither is
        // left pointing at a dead object.
        human->UnregisterHandlers();
        mObjects.Add(10, nullptr);
    }
}

TEST_F(SimHumanFireTest, TheFiringMessagesCarryTheirParametersToTheirRecipients) {
    // The local player and the server sit in different slots, so a message sent to the wrong one
    // of them shows in its recipient bits.
    mGroups.mLocal = 2;
    mGroups.mServer = 0;
    auto human = Armed(10, kFireBurstGun, true, 2);
    Step(*human, 50);
    Key(10, kMsgID_UseItem, true);
    // Five steps of 100 ms outlast a burst of three rounds, so EndFiring has been posted by the
    // time the messages are read.
    for (int frame = 0; frame < 5; ++frame) {
        Step(*human, 100);
    }
    const TsRecordedMessage* shot = mMessages.Find(kMsgID_Shot);
    ASSERT_NE(shot, nullptr);
    ASSERT_EQ(shot->ParamCount(), 4);
    EXPECT_EQ(shot->ParamClassId(0), kClassId_KvLong);
    EXPECT_EQ(shot->Param(0)->GetLong(), 10);
    EXPECT_EQ(shot->ParamClassId(1), kClassId_KvChar);
    EXPECT_EQ(shot->Param(1)->GetChar(), 0);
    EXPECT_EQ(shot->ParamClassId(2), kClassId_KvFloat3);
    EXPECT_EQ(shot->ParamClassId(3), kClassId_KvFloat3);
    const float* d = shot->Param(3)->GetFloat3();
    // The direction must have unit length, and with the soldier looking along +x its x part must
    // be close to 1.
    EXPECT_NEAR(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], 1.0f, 1e-3f);
    EXPECT_GT(d[0], 0.9f) << "along the aim, ahead";
    EXPECT_EQ(shot->recipients, KvSlotBit(2)) << "the local player's slot only";
    for (uint16_t id : {kMsgID_BeginFiring, kMsgID_EndFiring}) {
        const TsRecordedMessage* m = mMessages.Find(id);
        ASSERT_NE(m, nullptr) << id;
        ASSERT_EQ(m->ParamCount(), 1) << id;
        EXPECT_EQ(m->ParamClassId(0), kClassId_KvLong) << id;
        EXPECT_EQ(m->Param(0)->GetLong(), 10) << id;
        EXPECT_EQ(m->recipients, KvSlotBit(0)) << "the server only, " << id;
    }

    // The target device, used once its use completed, names its target to the server.
    auto target = Make(11, 2);
    // The use is set up by hand: the item byte marks it as completed and the item index names the
    // target. The message then carries the target's id first and the user's second, and the index
    // goes back to -1 so that the same target is not used twice.
    human->GetInventory()->AddHandHeldItemById(1, kFireTargetDevice, 1);
    human->SelectItem(1);
    human->mItemByte = 1;
    human->mItemIndex = 11;
    human->UseHandHeld();
    const TsRecordedMessage* used = mMessages.Find(kMsgID_ExplosiveDetonation);
    ASSERT_NE(used, nullptr);
    ASSERT_EQ(used->ParamCount(), 2);
    EXPECT_EQ(used->ParamClassId(0), kClassId_KvLong);
    EXPECT_EQ(used->Param(0)->GetLong(), 11);
    EXPECT_EQ(used->Param(1)->GetLong(), 10);
    EXPECT_EQ(used->recipients, KvSlotBit(0));
    EXPECT_EQ(human->mItemIndex, -1);
}

TEST_F(SimHumanFireTest, SelectingNothingClearsTheActionsAndKeepsTheLastGunsTurnBands) {
    auto human = Armed(10, kFireAutoGun);
    EXPECT_TRUE(human->mItemActions[SimHuman::kItemPress] == &SimHuman::PullTrigger);
    // Covers the ordinary empty value, the lowest signed byte and a positive number that names no
    // slot. Slot 0 is selected again before each one, so there are actions to clear every time.
    for (int8_t slot : {int8_t{-1}, int8_t{-128}, int8_t{9}}) {
        human->SelectItem(0);
        human->SelectItem(slot);
        for (const SimHuman::ItemAction action : human->mItemActions) {
            EXPECT_TRUE(action == &SimHuman::NoItemAction) << static_cast<int>(slot);
        }
        EXPECT_EQ(human->mState.mSelectedSlot, SimHumanState::kNoSlot);
        EXPECT_FLOAT_EQ(human->mState.mFieldOfView, SimHuman::kDefaultViewAngle);
    }
}

// From the top byte down the code holds x, y, z and the bone. Each offset becomes 128 plus its
// hundredths: 0.05 gives 133, -0.1 gives 118 and 0.2 gives 148. Values outside a byte are clamped,
// so 2.0 (328) becomes 255 and -2.0 (-72) becomes 0.
TEST_F(SimHumanFireTest, HitCodesPackTheOffsetInHundredthsAndClampEachByte) {
    struct Case {
        KvVector3 offset;
        uint8_t bone;
        uint32_t code;
    };
    const Case cases[] = {
        {{0.05f, -0.1f, 0.2f}, 7, (133u << 24) | (118u << 16) | (148u << 8) | 7u},
        {{2.0f, -2.0f, 0.0f}, 15, (255u << 24) | (0u << 16) | (128u << 8) | 15u},
        {{1.27f, -1.28f, 1.5f}, 21, (255u << 24) | (0u << 16) | (255u << 8) | 21u},
    };
    for (const Case& c : cases) {
        uint32_t code = 0;
        SimHuman::SetHitBoneBits(c.bone, code);
        SimHuman::PackHitOffset(c.offset, code);
        EXPECT_EQ(code, c.code);
    }
    // Unpacks the first case because none of its bytes was clamped; a clamped offset such as 2.0
    // cannot be recovered.
    const KvVector3 back = SimHuman::UnpackHitOffset(cases[0].code);
    EXPECT_NEAR(back.x, 0.05f, 1e-6f);
    EXPECT_NEAR(back.y, -0.1f, 1e-6f);
    EXPECT_NEAR(back.z, 0.2f, 1e-6f);
}

TEST_F(SimHumanFireTest, TheRayTestNamesTheStruckBoneAndTheCoarseTestNone) {
    auto human = Make(10, 0);
    ASSERT_NE(human->mRoom, nullptr);
    struct Case {
        const char* what;
        KvVector3 origin;
        uint32_t flags;
        bool hit;
        uint32_t bone;
    };
    // The rays run along +x at the heights of the body parts. The one between the legs passes
    // through the soldier's outline and must still miss. The coarse test reports a hit there but
    // no bone, so its expected bone is 0.
    const Case cases[] = {
        {"at the head", {1.0f, 5.0f, 1.6f}, 0, true, 7},
        {"at the chest", {1.0f, 5.0f, 1.2f}, 0, true, 3},
        {"at the right shin", {1.0f, 4.9f, 0.38f}, 0, true, 15},
        {"between the legs", {1.0f, 5.0f, 0.3f}, 0, false, 0},
        {"coarse, at the chest", {1.0f, 5.0f, 1.2f}, SimHuman::kRayCoarse, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KvVector3 point, worldPoint, normal, worldNormal;
        float distance = 0.0f;
        // Starts polygon and code at values that are wrong for every case, so a path that returns
        // without writing them is caught, a miss included.
        uint8_t polygon = 1;
        const KvCollisionFace* face = nullptr;
        uint32_t code = 0xDEAD;
        const bool hit = human->TestRay(KvRay(c.origin, {1.0f, 0.0f, 0.0f}), c.origin, c.flags, 0, point,
                                        worldPoint, normal, worldNormal, distance, polygon, face, code);
        EXPECT_EQ(hit, c.hit);
        EXPECT_EQ(polygon, 0);
        if (hit && c.bone) {
            EXPECT_EQ(code & 0xFFu, c.bone);
            // The code alone must lead back to the struck point. The tolerance is 0.01 because the
            // offset is kept in hundredths.
            const KvVector3 again = human->GetPartPosition(code);
            EXPECT_NEAR(again.x, worldPoint.x, 0.01f);
            EXPECT_NEAR(again.z, worldPoint.z, 0.01f);
            // The ray has unit length along x, so the distance equals the difference in x.
            EXPECT_NEAR(distance, worldPoint.x - c.origin.x, 1e-3f);
        } else if (!hit || !c.bone) {
            EXPECT_EQ(code, 0u);
        }
    }
}

// One shot or blast on a fresh soldier, with the global generator seeded.
TEST_F(SimHumanFireTest, ShotsAndBlastsAsOneSeededTable) {
    // Lives through the whole table, so his statistics add up over the cases and are checked once
    // at the end.
    auto shooter = Make(20, 0);
    struct Case {
        const char* what;
        bool blast;
        int32_t armour;
        uint8_t bone;
        float k;
        bool stunOnly;
        int32_t wounds;
        uint8_t flags;
        float powerLeft;
    };
    // K = 4000 x power on a leg, armour 0: x 1, y 0, tissue 0.15; K = 1000: x 0.5.
    const Case cases[] = {
        {"chest against armour 3", false, 3, 3, 4000.0f, false, 5, 0x82, 0.0f},
        {"head, armour 3 covers only the body", false, 3, 7, 4000.0f, false, 5, 0x02, 1.0f - 0.3f},
        {"leg at K 4000", false, 0, 15, 4000.0f, false, 5, 0x02, 0.85f},
        {"leg at K 1000", false, 0, 15, 1000.0f, false, 5, 0x02, 0.35f},
        {"rating equal to the wounds kills", false, 0, 15, 4000.0f, false, 0, 0x03, 0.85f},
        {"stun-only blast, never a kill", true, 0, 3, -1.0f, true, 0, 0x64, 0.0f},
        {"blast that kills on its rating", true, 0, 3, 4000.0f, false, 0, 0x25, 0.0f},
        {"blast stopped", true, 0, 3, -1.0f, false, 0, 0x00, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Seeding anew for each case keeps its draws independent of how many the cases before it
        // used, so rows can be added or moved.
        GetGlobalRandom().Seed(7);
        mMessages.Clear();
        mData.mActor.mArmorLevel = c.armour;
        // With a kill chance of 1 - F / K just below 1 only the rating decides; 0.9999 > r rarely.
        mData.mModel.mBallisticLowerLegFactor = c.k * 0.9999f;
        mData.mModel.mBallisticHeadFactor = c.k * 0.9999f;
        mData.mModel.mBallisticChestFactor = c.k * 0.9999f;
        // The gun's coefficient and the three factors follow the case's k together, which keeps
        // their ratio the same from row to row.
        mData.mAuto.mKillCoefficients[0] = c.k;
        auto human = Make(10, 0);
        // Set before the hit because the rating is compared with it. The rows expected to kill
        // start at 0, and the shots he must survive start at 5.
        human->mWoundCount = c.wounds;
        if (!c.blast) {
            float power = 1.0f;
            uint32_t code = 0;
            SimHuman::SetHitBoneBits(c.bone, code);
            human->ApplyShotHit(shooter.get(), kFireAutoGun, code, 10.0f, {}, {}, {}, {1.0f, 0.0f, 0.0f},
                                power);
            EXPECT_NEAR(power, c.powerLeft, 1e-5f);
        } else {
            ExplosionData data;
            data.mStunOnly = c.stunOnly ? 1 : 0;
            data.mCombatCoefficients[0][ExplosionData::kRowV0] = 1.0f;
            data.mCombatCoefficients[0][ExplosionData::kRowK1] = c.k;
            human->ApplyBlastDamage(shooter.get(), data, c.bone, false, false, true, true, nullptr, 2.0f,
                                    {1.0f, 5.0f, 1.0f}, {-1.0f, 0.0f, 0.0f}, true);
        }
        const TsRecordedMessage* wound = LastWound();
        if (c.flags == 0) {
            EXPECT_EQ(wound, nullptr);
        } else {
            ASSERT_NE(wound, nullptr);
            ASSERT_EQ(wound->ParamCount(), 6);
            const uint16_t types[6] = {kClassId_KvLong,   kClassId_KvUChar,  kClassId_KvUChar,
                                       kClassId_KvFloat3, kClassId_KvFloat3, kClassId_KvInt};
            for (int32_t i = 0; i < 6; ++i) {
                EXPECT_EQ(wound->ParamClassId(i), types[i]) << i;
            }
            EXPECT_EQ(wound->Param(0)->GetLong(), 10);
            EXPECT_EQ(wound->Param(1)->GetUChar(), c.bone);
            EXPECT_EQ(wound->Param(2)->GetUChar(), c.flags);
            const int32_t motion = wound->Param(5)->GetInt();
            EXPECT_TRUE(motion >= 1 && motion < kMotionNameCount) << motion;
            // Unlike the firing messages, the casualty goes to a whole group mask and not to a
            // single slot.
            EXPECT_EQ(wound->recipients, mGroups.GetGroupMask(1, 1));
        }
        human->UnregisterHandlers();
        mObjects.Add(10, nullptr);
    }
    EXPECT_EQ(shooter->mShooterStats.mFriendlyKills, 1) << "the one shot that killed, on its own side";
    EXPECT_EQ(shooter->mExplosiveStats.mFriendlyKills, 1) << "the one blast that killed";
}

TEST_F(SimHumanFireTest, ABlastFromBehindThrowsForwardAndFromAheadOrTheSideBack) {
    auto shooter = Make(20, 0);
    auto human = Make(10, 0);
    struct Case {
        KvVector3 towardsOrigin;
        int32_t side;
    };
    // The vector points from the soldier to the blast. He faces +x, so -x is a blast from behind
    // and gives 1; ahead and the side both give 2.
    const Case cases[] = {{{-1.0f, 0.0f, 0.0f}, 1}, {{1.0f, 0.0f, 0.0f}, 2}, {{0.0f, 1.0f, 0.0f}, 2}};
    ExplosionData data;
    // A stun-only blast never kills, so the same soldier can stand for all three cases.
    data.mStunOnly = 1;
    for (const Case& c : cases) {
        human->ApplyBlastDamage(shooter.get(), data, 3, false, false, true, true, nullptr, 2.0f, {},
                                c.towardsOrigin, true);
        EXPECT_EQ(human->mBlastDirection, c.side);
    }
}

TEST_F(SimHumanFireTest, TheDamageGateStopsEveryTestAndTheShot) {
    auto shooter = Make(20, 0);
    auto human = Make(10, 0);
    // With the gate shut a shot posts no casualty but still loses its power, so it does not go on
    // to whatever is behind him.
    human->mDamageable = 0;
    float power = 1.0f;
    human->ApplyShotHit(shooter.get(), kFireAutoGun, 7, 10.0f, {}, {}, {}, {1.0f, 0.0f, 0.0f}, power);
    human->PostFallWound(15, false);
    EXPECT_FLOAT_EQ(power, 0.0f);
    EXPECT_EQ(mMessages.Count(kMsgID_SoldierCasualty), 0u);

    human->mDamageable = 1;
    mLog.Clear();
    // The assignment in the last argument sets power back to 1 and passes the variable itself, so
    // the check below sees what the call wrote. Gun 77 has no data: the hit is logged and dropped
    // and its power used up.
    human->ApplyShotHit(shooter.get(), 77, 7, 10.0f, {}, {}, {}, {1.0f, 0.0f, 0.0f}, power = 1.0f);
    EXPECT_EQ(mMessages.Count(kMsgID_SoldierCasualty), 0u);
    EXPECT_TRUE(
        mLog.Contains("SimHuman::HitByShot: soldier 10 hit by gun 77 without its gun, combat model or "
                      "actor data, dropped"));
    EXPECT_FLOAT_EQ(power, 0.0f);
}

TEST_F(SimHumanFireTest, AFallWoundsACalfOncePerWholeStepPastFive) {
    auto human = Make(10, 0);
    human->mFallStartHeight = 100.0f;
    // A landing this far below gives a speed S; the range factor is drawn from [0.9, 1.1).
    human->ApplyFallDamage(100.0f - 0.5f);
    EXPECT_EQ(mMessages.Count(kMsgID_SoldierCasualty), 0u) << "a short drop";
    // A drop of the full 100 is lethal whatever range factor is drawn, so the test needs no seed.
    // Either calf may be chosen, hence the two accepted bones.
    human->ApplyFallDamage(0.0f);
    const TsRecordedMessage* lethal = LastWound();
    ASSERT_NE(lethal, nullptr);
    EXPECT_EQ(lethal->Param(2)->GetUChar(), 0x09);
    const uint8_t bone = lethal->Param(1)->GetUChar();
    EXPECT_TRUE(bone == 15 || bone == 19) << static_cast<int>(bone);
    // The wound's direction points straight down.
    EXPECT_FLOAT_EQ(lethal->Param(4)->GetFloat3()[2], -1.0f);
}

TEST_F(SimHumanFireTest, AKillingHitOnThePlayersSoldierWhumpsStingsAndCriesOnce) {
    HumanCreation creation;
    creation.mPlayer = true;
    auto human = Make(10, 0, creation);
    ASSERT_EQ(human->GetActivationState(), 0);
    human->ApplyWound(7, 0x03, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 40);
    // A second killing hit on a soldier who is already dead. It must still count as a wound, show
    // its impact and replace the death motion 40 with 41, but not repeat the whump, the sting or
    // the cry.
    human->ApplyWound(7, 0x03, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 41);
    size_t avatarWhumps = 0;
    for (const auto& played : mSound.mPlayedAt) {
        avatarWhumps += played.mFile == "e_avatar_whump.wav" ? 1 : 0;
    }
    EXPECT_EQ(avatarWhumps, 1u);
    EXPECT_EQ(mSound.mDeathStings, 1);
    const std::vector<const TsRecordedMessage*> cries = mMessages.WithId(kMsgID_VoiceEvent);
    ASSERT_EQ(cries.size(), 1u);
    ASSERT_EQ(cries[0]->ParamCount(), 5);
    EXPECT_EQ(cries[0]->Param(0)->GetInt(), 10);
    EXPECT_EQ(cries[0]->Param(1)->GetInt(), 36);
    EXPECT_FLOAT_EQ(cries[0]->Param(2)->GetFloat(), 0.5f);
    EXPECT_EQ(cries[0]->Param(3)->GetInt(), -1);
    const int32_t draw = cries[0]->Param(4)->GetInt();
    EXPECT_TRUE(draw >= 0 && draw <= 100);
    EXPECT_EQ(mMessages.Count(kMsgID_BodyImpact), 2u) << "both hits show their impact";
    EXPECT_EQ(human->GetMotion().mDeathMotion, 41);
    EXPECT_EQ(human->mWoundCount, 2);
    EXPECT_TRUE(human->IsDead());
    // The wound count sits from bit 28 upwards and the struck bones are single bits below it. Two
    // hits on bone 7 therefore give a count of 2 but one bone bit.
    EXPECT_EQ(human->mState.mWoundBits, (2u << 28) | (1u << 7));
}

TEST_F(SimHumanFireTest, AStunReadsOneThenHalfAfterTwoSecondsAndEndsWithTheServersWord) {
    auto human = Make(10, 0);
    Step(*human, 50);
    // Puts movement input in place first, so the check below proves that the stun clears it.
    human->mState.mActionFlags = SimHuman::kInputForward | SimHuman::kInputPeekLeft;
    human->ApplyWound(3, 0x44, {}, {1.0f, 0.0f, 0.0f}, 40);
    EXPECT_EQ(human->mState.mWoundBits, 0u) << "a stun records no wound";
    EXPECT_EQ(human->mState.mActionFlags, 0);
    EXPECT_FLOAT_EQ(human->GetStunFraction(), 1.0f);
    // Moves the clock 2 s without stepping the soldier. The fraction is worked out from the time
    // when it is asked for, while StunEnd is not posted until he is stepped.
    for (int i = 0; i < 20; ++i) {
        mTime.AdvanceMs(100);
        mClock.Update();
    }
    EXPECT_NEAR(human->GetStunFraction(), 0.5f, 1e-4f);
    EXPECT_EQ(mMessages.Count(kMsgID_StunEnd), 0u);
    // Adds 2.5 s to the 2 s already passed, now with steps, and the end of the stun must be posted
    // by then.
    for (int i = 0; i < 25; ++i) {
        Step(*human, 100);
    }
    const TsRecordedMessage* end = mMessages.Find(kMsgID_StunEnd);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->Param(0)->GetLong(), 10);
    // Posting StunEnd is the soldier's part. The test then makes the call that ends the stun,
    // after which the fraction must read 0.
    human->ClearStunned();
    EXPECT_FLOAT_EQ(human->GetStunFraction(), 0.0f);
}

TEST_F(SimHumanFireTest, AHitReactionTurnsToWhereTheHitCameFrom) {
    auto human = Make(10, 0);
    struct Case {
        KvVector3 direction;
        int32_t code;
    };
    const float r = std::sqrt(0.5f);
    // The direction is the way the hit travels, so the reaction turns to its opposite: travel
    // along +x comes from behind (1), -x from ahead (0), -y from the left (3) and +y from the
    // right (2). On the exact diagonal ahead and right tie, and the side wins.
    const Case cases[] = {{{1.0f, 0.0f, 0.0f}, 1},
                          {{-1.0f, 0.0f, 0.0f}, 0},
                          {{0.0f, -1.0f, 0.0f}, 3},
                          {{0.0f, 1.0f, 0.0f}, 2},
                          {{-r, r, 0.0f}, 2}};
    for (const Case& c : cases) {
        // The flag is cleared by hand because no step runs here to consume it; otherwise the check
        // after the next wound would pass on the old value.
        human->GetMotion().mHitReactionPending = 0;
        human->ApplyWound(3, 0x11, {}, c.direction, 40);
        EXPECT_EQ(human->GetMotion().mHitReactionPending, 1);
        EXPECT_EQ(human->GetMotion().mHitReactionDirection, c.code) << c.direction.x << " " << c.direction.y;
    }
    human->GetMotion().mHitReactionPending = 0;
    human->ApplyWound(3, 0x02, {}, {1.0f, 0.0f, 0.0f}, 40);
    human->ApplyWound(3, 0x04, {}, {1.0f, 0.0f, 0.0f}, 40);
    EXPECT_EQ(human->GetMotion().mHitReactionPending, 0) << "shots and blasts start none";
}

TEST_F(SimHumanFireTest, CampaignWoundsOnTheHeadAndRightThighSurviveTheLoad) {
    CampaignStateFile campaign;
    PersistentActor& place = campaign.mCurrentRecord.mActors[0];
    place.EnsureActor();
    place.mActorFileName = KvFileName("rifleman_woodland.atr");
    place.mWoundFlags[7] = 1;
    place.mWoundFlags[14] = 1;
    place.mWoundCount = 2;
    // The campaign has to be in place before Load, which looks up the soldier's record by the file
    // name at the end of the path. The soldier is therefore built by hand here and not with Make.
    mData.mCampaign = &campaign;
    auto human = std::make_unique<SimHuman>(KvString(""));
    human->SetId(10);
    human->SetOwner(0);
    human->Load(KvString("\\data\\actor\\rifleman_woodland.atr"), true);
    ASSERT_EQ(human->mCampaignRecord, &place);
    // Flags 7 and 14 come back as bits 7 and 14, with the count of 2 from bit 28 upwards.
    EXPECT_EQ(human->mState.mWoundBits, (2u << 28) | (1u << 7) | (1u << 14));
    EXPECT_EQ(human->mWoundCount, 2);
    // Wounds after the load are written through to the record: the count goes from 2 to 3 and the
    // status to 1, and the killing hit below moves the status to 2.
    human->ApplyWound(15, 0x02, {}, {1.0f, 0.0f, 0.0f}, 40);
    EXPECT_EQ(place.mWoundFlags[15], 1);
    EXPECT_EQ(place.mWoundCount, 3);
    EXPECT_EQ(place.mStatus, 1);
    human->ApplyWound(7, 0x03, {}, {1.0f, 0.0f, 0.0f}, 40);
    EXPECT_EQ(place.mStatus, 2);
    // The campaign is local to this test while the manager outlives it, so the pointer is taken
    // back. The soldier is declared after the campaign and so destroyed before the record he
    // points to.
    mData.mCampaign = nullptr;
}

TEST_F(SimHumanFireTest, HeadDeathsAreTheEighteenUprightHeadHitMotions) {
    // Draws from 200 seeds and checks the names, since the motion is random. The range is asserted
    // first because the number then indexes the name table.
    for (uint32_t seed = 0; seed < 200; ++seed) {
        GetGlobalRandom().Seed(seed);
        const int32_t motion = HumanMotion::RandomHeadDeathMotion();
        ASSERT_TRUE(motion >= 1 && motion < kMotionNameCount);
        const std::string name = MotionNameCheck[motion];
        EXPECT_TRUE(name.find("_tud_head") != std::string::npos ||
                    name.find("_tud_face_") != std::string::npos)
            << name;
    }
    auto human = Make(10, 0);
    // Direction 1 is what a blast from behind leaves. The forward throw is one of several possible
    // results, so it has to turn up at least once in 20 seeds, whereas the backward throw must not
    // turn up at all.
    human->mBlastDirection = 1;
    bool forward = false;
    for (uint32_t seed = 0; seed < 20; ++seed) {
        GetGlobalRandom().Seed(seed);
        const std::string name = MotionNameCheck[human->GetMotion().ChooseDeathMotion(3)];
        forward = forward || name == "760_tud_exp_f";
        EXPECT_NE(name, "759_tud_exp_b");
    }
    EXPECT_TRUE(forward) << "half the time a blast from behind throws him forward";
}

} // namespace
