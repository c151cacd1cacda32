/*
 * Drives a soldier by key messages and direct calls and checks how his firearm's fire option,
 * sounds and magazines respond. Three test managers put themselves in place of the global data,
 * state and AI managers while a fixture lives, so the guns, options and leadership come from
 * values a test can change. A test arms a soldier, steps him and then reads the recorded messages
 * and sounds. Those records keep growing while a test loops over its cases, so a case that counts
 * entries clears them first.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/files/actor_file.h"
#include "data/files/gun_file.h"
#include "data/files/kit_firearm.h"
#include "framework/interfaces/ai_mgr_interface.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/options/options.h"
#include "state/default_state_mgr.h"
#include "testsupport/objects/sim_human_test_fixture.h"
#include "world/primitives/collision_face.h"

namespace {

// The start sound is the same for all options; a distinct end sound lets PlayedAt count the tail
// of one particular option.
SelectiveOption ModesOption(uint16_t rate, uint16_t rounds, bool fullAuto, const char* end = "") {
    SelectiveOption option;
    option.mRateOfFire = rate;
    option.mRoundsPerPull = rounds;
    option.mFullAuto = fullAuto ? 1 : 0;
    option.mStartSound = KvFileName("w_start.wav");
    option.mEndSound = KvFileName(end);
    return option;
}

// Gun 1: single, fast automatic, burst, slower automatic; gun 2: single and burst; gun 3: one
// full-automatic option; gun 4: single shot only.
class ModesTestData final : public OruDefaultDataMgr {
public:
    // Remembers the data manager in place and installs itself; the destructor puts the old one
    // back. As a fixture member it is built after the base fixture and destroyed before it, so the
    // swap nests inside anything the base installs. Copies are deleted because a copy's destructor
    // would write the global a second time.
    ModesTestData() : mPrevious(gIOruDataMgr) {
        gIOruDataMgr = this;
        // The order of the Add calls fixes the option numbers the tests expect. The faster
        // automatic (1) stands before the slower (3), so choosing the fastest and choosing the
        // last give different answers.
        mGuns[0].mSelectiveOptions.Add(ModesOption(600, 1, false));
        mGuns[0].mSelectiveOptions.Add(ModesOption(900, 1, true, "w_tail_b.wav"));
        mGuns[0].mSelectiveOptions.Add(ModesOption(600, 3, false));
        mGuns[0].mSelectiveOptions.Add(ModesOption(700, 1, true, "w_tail_a.wav"));
        mGuns[1].mSelectiveOptions.Add(ModesOption(600, 1, false));
        mGuns[1].mSelectiveOptions.Add(ModesOption(600, 3, false));
        mGuns[2].mSelectiveOptions.Add(ModesOption(600, 1, true, "w_tail.wav"));
        // A single-shot gun with an end sound of its own lets a test show that naming the sound is
        // not enough to have it played.
        mGuns[3].mSelectiveOptions.Add(ModesOption(600, 1, false, "w_never.wav"));
        for (GunFile& gun : mGuns) {
            gun.mMagazineCapacity = 30;
            gun.mWeaponMotionType = 1;
        }
    }
    ~ModesTestData() { gIOruDataMgr = mPrevious; }
    ModesTestData(const ModesTestData&) = delete;
    ModesTestData& operator=(const ModesTestData&) = delete;

    // Ids count from 1: id 1 is mGuns[0] and id 4 is mGuns[3], while 0 or 5 gives null rather than
    // a read outside the array. The cast is needed because a const method hands out a gun the
    // caller may change.
    GunFile* GetGun(uint16_t id) const override {
        return id >= 1 && id <= 4 ? const_cast<GunFile*>(&mGuns[id - 1]) : nullptr;
    }
    ActorFile* GetActorByName(const KvString&) override { return &mActor; }

    GunFile mGuns[4];
    ActorFile mActor;

private:
    IOruDataMgr* mPrevious;
};

// The player's options, as the state manager keeps them.
class ModesTestState final : public OruDefaultStateMgr {
public:
    ModesTestState() : mPrevious(gIOruStateMgr) { gIOruStateMgr = this; }
    ~ModesTestState() override { gIOruStateMgr = mPrevious; }
    ModesTestState(const ModesTestState&) = delete;
    ModesTestState& operator=(const ModesTestState&) = delete;

    // Hands out the member itself, so a test that writes mOptions changes what the next caller
    // reads.
    OruOptions* GetOruOptions() const override { return const_cast<OruOptions*>(&mOptions); }

    OruOptions mOptions;

private:
    IOruStateMgr* mPrevious;
};

// Every soldier's fire team is led by the AI, or none is.
class ModesTestAI final : public OruDefaultAIMgr {
public:
    ModesTestAI() : mPrevious(gIOruAIMgr) { gIOruAIMgr = this; }
    ~ModesTestAI() { gIOruAIMgr = mPrevious; }
    ModesTestAI(const ModesTestAI&) = delete;
    ModesTestAI& operator=(const ModesTestAI&) = delete;

    // Ignores its arguments, so one flag answers for whichever soldier is asked about. The reload
    // test uses it to turn unlimited ammunition on.
    int32_t GetSoldierLeadership(int32_t, int32_t, int32_t, int32_t) const override {
        return mAILed ? kLedByAI : kLedByPlayer;
    }

    bool mAILed = false;

private:
    IOruAIMgr* mPrevious;
};

class SimHumanFireModesTest : public SimHumanTest {
protected:
    // Makes the player's soldier with owner 0 and puts the gun in slot 0. Selecting the slot comes
    // last because Firearm dereferences the current firearm without a null check.
    std::unique_ptr<SimHuman> Armed(int32_t id, uint16_t gun, uint16_t magazines = 3) {
        HumanCreation creation;
        creation.mPlayer = true;
        auto human = Make(id, 0, creation);
        human->GetInventory()->AddFirearmById(0, gun, magazines);
        human->SelectItem(0);
        return human;
    }
    static KitFirearm& Firearm(SimHuman& human) { return *human.GetCurrentFirearm(); }
    // Reads the option number from the second parameter of the posted messages, in posting order,
    // so a test can compare a whole sequence at once.
    std::vector<int32_t> PostedOptions() const {
        std::vector<int32_t> out;
        for (const TsRecordedMessage* m : mMessages.WithId(kMsgID_MagazineSelected)) {
            out.push_back(m->Param(1)->GetUChar());
        }
        return out;
    }
    size_t PlayedAt(const std::string& file) const {
        size_t n = 0;
        for (const auto& played : mSound.mPlayedAt) {
            n += played.mFile == file ? 1 : 0;
        }
        return n;
    }

    ModesTestData mData;
    ModesTestState mState;
    ModesTestAI mAI;
};

// Gun 1 has options 0 to 3. The key press moves 0 to 1 and the three direct calls go on to 2, 3
// and back to 0, giving the posted sequence 1, 2, 3, 0. The steps with the key down and then up
// must add one entry between them.
TEST_F(SimHumanFireModesTest, CyclingPastTheLastOptionReturnsToTheFirstAndTellsTheServer) {
    auto human = Armed(10, 1);
    Step(*human);
    // The key's way in once, then straight.
    Key(10, kMsgID_NextSelective, true);
    Step(*human);
    Key(10, kMsgID_NextSelective, false);
    Step(*human);
    for (int i = 0; i < 3; ++i) {
        human->CycleFireOption();
    }
    EXPECT_EQ(PostedOptions(), (std::vector<int32_t>{1, 2, 3, 0}));
    EXPECT_EQ(Firearm(*human).mCurrentFireOption, 0);
    const auto posted = mMessages.WithId(kMsgID_MagazineSelected);
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.back()->Param(0)->GetLong(), 10);
    EXPECT_EQ(posted.back()->recipients, KvSlotBit(0)) << "to the server";

    // A copy that is not the local authority does not decide its fire option.
    auto copy = Make(11, 5);
    // Owner 5 and activation state 2 make this soldier a copy run by another machine. Its cycling
    // must post nothing and leave option 0 in place.
    copy->SetActivationState(2);
    copy->GetInventory()->AddFirearmById(0, 1, 3);
    copy->SelectItem(0);
    mMessages.Clear();
    copy->CycleFireOption();
    EXPECT_TRUE(PostedOptions().empty());
    EXPECT_EQ(Firearm(*copy).mCurrentFireOption, 0);
}

TEST_F(SimHumanFireModesTest, InitialRateOfFireChoosesAmongTheGunsOptions) {
    struct Case {
        uint16_t gun;
        int32_t preferred;
        uint8_t chosen;
    };
    const Case cases[] = {
        {1, 0, 3}, // the last option of one round per pull: the slower automatic
        {1, 1, 2}, // the burst
        {1, 2, 1}, // the faster of two automatic options
        {2, 2, 1}, // no automatic option keeps the burst
        {4, 2, 0}, // nothing but single shot
        {3, 1, 0}, // no burst keeps the single-round choice
    };
    int32_t id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.gun) + " " + std::to_string(c.preferred));
        mState.mOptions.mInitialRateOfFire = c.preferred;
        auto human = Armed(++id, c.gun);
        // Arming may have posted messages of its own; clearing here leaves just what
        // ApplyPreferredFireMode posts. One message is expected even when the choice is 0, the
        // option a fresh firearm already has.
        mMessages.Clear();
        human->ApplyPreferredFireMode();
        EXPECT_EQ(Firearm(*human).mCurrentFireOption, c.chosen);
        EXPECT_EQ(PostedOptions(), std::vector<int32_t>{c.chosen});
    }
}

TEST_F(SimHumanFireModesTest, ReleasingFullAutomaticPlaysTheEndSoundOnce) {
    struct Case {
        uint16_t gun;
        const char* tail;
        size_t tails;
    };
    // Gun 3 is automatic and plays its tail once; gun 4 is single shot and its named end sound
    // must stay silent.
    const Case cases[] = {{3, "w_tail.wav", 1}, {4, "w_never.wav", 0}};
    int32_t id = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gun);
        auto human = Armed(++id, c.gun);
        ASSERT_NE(human->mFireLoopSound, nullptr);
        auto* loop = static_cast<TsFakeSoundObject*>(human->mFireLoopSound);
        mSound.mPlayedAt.clear();
        Step(*human);
        Key(id, kMsgID_UseItem, true);
        Step(*human);
        ASSERT_FALSE(loop->mPlayed.empty());
        EXPECT_EQ(loop->mPlayed.back().mFile, "w_start.wav");
        // The tail count doubles as the automatic flag: 1 expects an endless loop (-1), 0 a single
        // play (0).
        EXPECT_EQ(loop->mPlayed.back().mLoops, c.tails ? -1 : 0) << "only full automatic loops";
        Step(*human);
        Key(id, kMsgID_UseItem, false);
        for (int i = 0; i < 3; ++i) {
            Step(*human);
        }
        EXPECT_EQ(human->mState.mWeaponByte, 0);
        EXPECT_EQ(PlayedAt(c.tail), c.tails);
        // Compares two truths, not counts: the loop is stopped at least once for the automatic and
        // not at all for the single shot.
        EXPECT_EQ(loop->mStopCount > 0, c.tails > 0);
    }
}

// Casings are heard on a floor whose surface has a casing sound: at the pull for the pistol and
// rifle motions and at the release of automatic fire.
TEST_F(SimHumanFireModesTest, CasingsAreHeardLandingOnFloorsThatSoundThem) {
    KvMaterialRecord concrete;
    concrete.mShellSound = KvString("w_cshells.wav");
    KvMaterialRecord grass;
    struct Case {
        int32_t motion;
        uint16_t gun;
        const KvMaterialRecord* floor;
        std::vector<float> delays;
    };
    // A delay of 1.0 is the casing of the pull and 0.0 that of the release. Motion 1 with
    // automatic gun 3 gives both in that order, motion 0 just the first and motion 2 just the
    // second. With single-shot gun 4, motion 2 gives none. Grass has no casing sound set, and a
    // null floor must be tolerated too.
    const Case cases[] = {
        {1, 4, &concrete, {1.0f}}, {1, 3, &concrete, {1.0f, 0.0f}}, {7, 4, &concrete, {1.0f}},
        {0, 3, &concrete, {1.0f}}, {2, 3, &concrete, {0.0f}},       {2, 4, &concrete, {}},
        {4, 3, &concrete, {}},     {6, 3, &concrete, {}},           {1, 3, &grass, {}},
        {1, 3, nullptr, {}},
    };
    int32_t id = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "motion " << c.motion << " gun " << c.gun << (c.floor ? "" : " no floor"));
        // Writes the motion into all four guns, so the case's gun carries it whichever id it
        // names.
        for (GunFile& gun : mData.mGuns) {
            gun.mWeaponMotionType = c.motion;
        }
        auto human = Armed(++id, c.gun);
        Step(*human);
        human->mFloorMaterial = c.floor;
        mSound.mPlayedAt.clear();
        Key(id, kMsgID_UseItem, true);
        Step(*human);
        Key(id, kMsgID_UseItem, false);
        // Until a single shot's pull has run its course.
        for (int i = 0; i < 20; ++i) {
            Step(*human);
        }
        EXPECT_EQ(human->mState.mWeaponByte, 0);
        std::vector<float> delays;
        for (const auto& played : mSound.mPlayedAt) {
            if (played.mFile == "w_cshells.wav") {
                delays.push_back(played.mDelay);
                EXPECT_EQ(played.mPosition, human->mState.mPosition + KvVector3(0.0f, -0.1f, 0.25f));
            }
        }
        EXPECT_EQ(delays, c.delays);
    }
}

TEST_F(SimHumanFireModesTest, ReloadRefillsEverythingOnlyWithUnlimitedAmmunition) {
    struct Case {
        bool unlimited;
        std::vector<uint16_t> rounds;
    };
    const Case cases[] = {{false, {5, 30, 12}}, {true, {30, 30, 30}}};
    int32_t id = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unlimited);
        mAI.mAILed = c.unlimited;
        auto human = Armed(++id, 1);
        KitFirearm& firearm = Firearm(*human);
        // 25 of 30 rounds leave 5 in magazine 0, and 18 shots from magazine 2 leave 12. Switching
        // with false keeps the counts, so the reload starts at magazine 0 with 5, 30 and 12.
        for (int i = 0; i < 25; ++i) {
            firearm.UseRound();
        }
        firearm.SwitchMagazine(2, false);
        for (int i = 0; i < 18; ++i) {
            firearm.UseRound();
        }
        firearm.SwitchMagazine(0, false);
        mMessages.Clear();
        mSound.mPlayedAt.clear();
        Step(*human);
        Key(id, kMsgID_ChangeMagazine, true);
        Step(*human);
        // The reload moves from magazine 0 to 1. With limited ammunition the partly used magazines
        // keep 5 and 12; with unlimited all three read 30.
        EXPECT_EQ(firearm.GetCurrentMagazine(), 1);
        EXPECT_EQ((std::vector<uint16_t>{firearm.GetRounds(0), firearm.GetRounds(1), firearm.GetRounds(2)}),
                  c.rounds);
        EXPECT_EQ(human->mState.mItemFlags & SimHuman::kActionMagazineChange, 0);
        const auto changed = mMessages.WithId(kMsgID_MagazineChanged);
        ASSERT_EQ(changed.size(), 1u);
        ASSERT_EQ(changed[0]->ParamCount(), 3);
        EXPECT_EQ(changed[0]->Param(0)->GetLong(), id);
        EXPECT_EQ(changed[0]->Param(1)->GetUShort(), 1);
        // The third parameter carries the refill, so the receiver of the message can repeat it on
        // its own copy.
        EXPECT_EQ(changed[0]->Param(2)->GetBool(), c.unlimited);
        ASSERT_EQ(PlayedAt("w_m16_rl.wav"), 1u);
        EXPECT_EQ(mSound.mPlayedAt.back().mPosition.z, human->mState.mPosition.z + 0.75f);
    }
}

// Gun 2 has options 0 and 1 and is given three magazines, so option 2 and magazine 3 are the first
// numbers out of range. A refusal returns false and changes nothing; the last valid numbers, 1 and
// 2, are then accepted.
TEST_F(SimHumanFireModesTest, CopiesRefuseAMagazineOrOptionTheirFirearmLacks) {
    auto copy = Make(50, 5);
    copy->SetActivationState(2);
    EXPECT_FALSE(copy->ApplyFireOption(0)) << "no firearm in hand";
    copy->GetInventory()->AddFirearmById(0, 2, 3);
    copy->SelectItem(0);
    EXPECT_FALSE(copy->ApplyFireOption(2));
    EXPECT_FALSE(copy->ApplyMagazineChange(3, true));
    EXPECT_EQ(Firearm(*copy).mCurrentFireOption, 0);
    EXPECT_TRUE(copy->ApplyFireOption(1));
    EXPECT_TRUE(copy->ApplyMagazineChange(2, false));
    EXPECT_EQ(Firearm(*copy).mCurrentFireOption, 1);
    EXPECT_EQ(Firearm(*copy).GetCurrentMagazine(), 2);
}

TEST_F(SimHumanFireModesTest, RefillFillsEveryMagazine) {
    auto human = Armed(60, 1);
    for (int i = 0; i < 7; ++i) {
        Firearm(*human).UseRound();
    }
    // Seven shots leave 23 rounds, which the message must bring back to 30. The test holds its own
    // reference to the message and drops it once delivery is done.
    KvGameMessage* refill = KvGameMessage::Create(kMsgID_RefillInventory);
    refill->AddLong(60);
    mObjects.Deliver(refill);
    refill->RemoveRef();
    EXPECT_EQ(Firearm(*human).GetRounds(0), 30);
}

} // namespace
