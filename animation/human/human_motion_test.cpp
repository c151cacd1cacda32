/*
 * Tests how a human is loaded and a few of its small behaviours. The load tests feed an actor
 * description to a human on a test rig, then check the model slots, the bone map, what reached the
 * owner, and the messages for models that failed. Others look at the memory log written around
 * each load step, the random choice of head deaths, the breath puffs passed to the owner, and the
 * defaults of a human that was never loaded. The rig's file and failure lists decide which models
 * can load, so they are filled in before Load is called.
 */
#include "animation/human/human_motion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "animation/human/human_motion_set.h"
#include "data/files/actor_file.h"
#include "foundation/maths/random.h"
#include "framework/motion/motion_names.h"
#include "testsupport/animation/human_rig.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/foundation/memory_log_fixture.h"

namespace {

// Builds an actor whose six attachment names all differ, so that one arriving in the wrong slot is
// noticed. The models keep the order in which they are given; an empty list is allowed and gives
// an actor without any model.
ActorFile HumanActor(std::initializer_list<const char*> models) {
    ActorFile actor;
    for (const char* model : models) {
        actor.mModelNames.Add(KvString(model));
    }
    actor.mHeadAttachment = "helmet.kvm";
    actor.mNeckAttachment = "scarf.kvm";
    actor.mLeftThighAttachment = "pouch.kvm";
    actor.mRightThighAttachment = "holster.kvm";
    actor.mSpineLowAttachment = "belt.kvm";
    actor.mSpineMidAttachment = "pack.kvm";
    actor.mScaleX = 0.98f;
    actor.mScaleY = 1.0f;
    actor.mScaleZ = 1.02f;
    return actor;
}

// Counts the messages that contain the fragment; a message that has it twice still counts once.
int CountMessages(const TsLogCapture& log, const std::string& fragment) {
    int n = 0;
    for (const std::string& m : log.Messages()) {
        n += m.find(fragment) != std::string::npos ? 1 : 0;
    }
    return n;
}

class HumanMotionLoadTest : public TsMemoryLogTest {
protected:
    TsLogCapture mLog;
    TsHumanRig mRig;
};

TEST_F(HumanMotionLoadTest, LoadFillsTheSlotsAndNamesEachModelItCouldNotLoad) {
    mRig.mModels.mFiles = {"soldier.kvm", "soldier_lod2.kvm", "soldier_lod3.kvm"};
    struct Case {
        const char* what;
        ActorFile actor;
        int32_t slots;
        int32_t current;
        int32_t bones;
        std::vector<std::string> missing;
    };
    // A missing file still takes its slot: with the second of two models gone there are 2 slots
    // and the current one is 1, while the 22 bones come from the first. Without models the current
    // slot is -1.
    const Case cases[] = {
        {"the second file missing", HumanActor({"soldier.kvm", "gone.kvm"}), 2, 1, 22, {"gone.kvm"}},
        {"no model at all", HumanActor({}), 0, -1, 0, {}},
        {"three models", HumanActor({"soldier.kvm", "soldier_lod2.kvm", "soldier_lod3.kvm"}), 3, 2, 22, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mLog.Clear();
        // A fresh owner for each case, otherwise the attachment names of the case before would
        // satisfy the check below.
        mRig.mOwner = TsHumanOwner();
        auto human = mRig.MakeHuman();
        human->Load(c.actor);
        IMotionManager* character = human->GetCharacter();
        ASSERT_NE(character, nullptr);
        EXPECT_EQ(character->GetGeometrySlotCount(), c.slots);
        EXPECT_EQ(character->GetCurrentGeometry(), c.current);
        EXPECT_EQ(character->GetBoneCount(), c.bones);
        // The bone map has to follow the skeleton, including down to zero nodes when no model gave
        // one.
        EXPECT_EQ(human->GetBoneMap()->GetNodeCount(), c.bones);
        // Checks the count as well as the names, so an extra complaint about a model that did load
        // fails too.
        EXPECT_EQ(CountMessages(mLog, "HumanMotion: Could not load character: "),
                  static_cast<int>(c.missing.size()))
            << mLog.Text();
        for (const std::string& name : c.missing) {
            EXPECT_TRUE(mLog.Contains("HumanMotion: Could not load character: " + name)) << mLog.Text();
        }
        const char* const attachments[] = {"helmet.kvm",  "scarf.kvm", "pouch.kvm",
                                           "holster.kvm", "belt.kvm",  "pack.kvm"};
        // The owner gets the attachment names in this fixed order, even when the actor has no
        // model at all.
        for (int32_t i = 0; i < IHumanMotionOwner::kAttachmentNameCount; ++i) {
            EXPECT_EQ(mRig.mOwner.mAttachments[i], attachments[i]) << i;
        }
        const KvVector3 scale = TsHumanRig::RigCharacterOf(*human)->mScale;
        EXPECT_EQ(scale.x, 0.98f);
        EXPECT_EQ(scale.z, 1.02f);
    }
    EXPECT_EQ(mRig.mMotions.GetCount(), 0u) << "no motion files here, nothing registered";
}

TEST_F(HumanMotionLoadTest, AModelThatFailsToLoadIsNamedAsFoundAndTheRestStillLoads) {
    mRig.mModels.mFiles = {"soldier.kvm", "broken.kvm"};
    // The file is found but the display refuses it. This differs from a missing file: the message
    // then carries the path under which it was found, not the bare name.
    mRig.mDisplay.mFailing = {"broken.kvm"};
    auto human = mRig.MakeHuman();
    human->Load(HumanActor({"broken.kvm", "soldier.kvm"}));
    std::vector<std::string> own;
    for (const std::string& m : mLog.Messages()) {
        // rfind with position 0 matches only at the start, so this keeps the controller's own
        // messages and ignores those of other layers.
        if (m.rfind("HumanMotion", 0) == 0) {
            own.push_back(m);
        }
    }
    EXPECT_EQ(
        own, std::vector<std::string>{"HumanMotion: Could not load character: \\data\\models\\broken.kvm\n"});
    // The broken model comes first in the list, so the skeleton must have been taken from the
    // second.
    EXPECT_EQ(human->GetCharacter()->GetBoneCount(), 22);
}

TEST_F(HumanMotionLoadTest, WithMemdumpEachModelAndTheMotionSetAreBracketedInTheMemoryLog) {
    mRig.mModels.mFiles = {"soldier.kvm", "soldier_lod2.kvm", "soldier_lod3.kvm"};
    InitMemoryDumpFlag();
    SetMemoryDumpFlag(true);
    auto human = mRig.MakeHuman();
    human->Load(HumanActor({"soldier.kvm", "soldier_lod2.kvm", "soldier_lod3.kvm"}));
    // The log is closed before it is read back, so that all its lines are in the file.
    CloseMemoryLog();

    std::ifstream in(mDir.File("memory.log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    // Three models and the motion set, each with a line before and one after, give eight lines in
    // load order.
    const char* const starts[] = {
        "HumanMotion::Load: Memory before soldier.kvm = ",
        "HumanMotion::Load: Memory after  soldier.kvm = ",
        "HumanMotion::Load: Memory before soldier_lod2.kvm = ",
        "HumanMotion::Load: Memory after  soldier_lod2.kvm = ",
        "HumanMotion::Load: Memory before soldier_lod3.kvm = ",
        "HumanMotion::Load: Memory after  soldier_lod3.kvm = ",
        "HumanMotion::LoadMotions: Memory before  = ",
        "HumanMotion::LoadMotions: Memory after   = ",
    };
    ASSERT_EQ(lines.size(), std::size(starts));
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].rfind(starts[i], 0), 0u) << lines[i];
        const std::string bytes = lines[i].substr(std::string(starts[i]).size());
        // Checked separately because the search for a character that is no digit also finds
        // nothing in an empty string.
        EXPECT_FALSE(bytes.empty());
        EXPECT_EQ(bytes.find_first_not_of("0123456789"), std::string::npos) << lines[i];
    }
}

TEST(HumanMotionRandomTest, HeadDeathsAreTheEighteenUprightHeadAndFaceDeaths) {
    const std::set<int32_t> expected = {522, 523, 524, 532, 533, 534, 535, 536, 537,
                                        538, 539, 540, 541, 542, 543, 554, 555, 557};
    std::map<int32_t, int> seen;
    // 3600 draws over 18 motions give about 200 each. The bound of 100 lies some seven standard
    // deviations lower, so an even choice practically cannot fail it.
    for (int i = 0; i < 18 * 200; ++i) {
        ++seen[HumanMotion::RandomHeadDeathMotion()];
    }
    std::set<int32_t> drawn;
    for (const auto& [index, count] : seen) {
        drawn.insert(index);
        EXPECT_GT(count, 100) << MotionNameCheck[index];
    }
    // Catches both a motion that was never drawn, which the counting loop cannot see, and one that
    // doesn't belong.
    EXPECT_EQ(drawn, expected);
    for (int32_t index : expected) {
        const std::string name = MotionNameCheck[index];
        EXPECT_TRUE(name.find("_tud_head") != std::string::npos ||
                    name.find("_tud_face") != std::string::npos)
            << name;
    }
}

TEST(HumanMotionRandomTest, HumansMadeInARowBreatheOutOfStep) {
    TsHumanRig rig;
    auto first = rig.MakeHuman();
    auto second = rig.MakeHuman();
    // The phase is random per human; with equal phases a group of soldiers would puff in the same
    // instant.
    EXPECT_NE(first->mBreathPhase, second->mBreathPhase);
    for (const HumanMotion* human : {first.get(), second.get()}) {
        EXPECT_GE(human->mBreathPhase, 0.0f);
        EXPECT_LT(human->mBreathPhase, 5.0f);
    }
}

// A body that counts its breath puffs.
class BreathingOwner final : public IHumanMotionOwner {
public:
    bool IsDead() const override { return mDead; }
    bool IsInColdRoom() const override { return mCold; }
    void EmitBreathEffect() override { ++mPuffs; }
    bool mDead = false;
    bool mCold = true;
    int mPuffs = 0;
};

TEST(HumanMotionBreathTest, OnlyTheLivingInAColdRoomPuffAtTheTopOfABreath) {
    // Three breaths a second: the top of a breath comes when 3 (t + phase) is a whole turn.
    struct Case {
        const char* what;
        float time;
        bool dead;
        bool cold;
        int puffs;
    };
    // With phase 0, three times this time is exactly one full turn, where the cosine is 1.
    const float top = kTwoPi / 3.0f;
    // The limit lies between the second and third case: 0.04 s later the angle is 0.12 and its
    // cosine 0.993, which still puffs, while 0.05 s gives 0.15 and 0.989, which does not. Half a
    // breath on the cosine is -1.
    const Case cases[] = {
        {"the top of a breath", top, false, true, 1},
        {"just inside the top", top + 0.04f, false, true, 1},
        {"past the top (cos 0.989)", top + 0.05f, false, true, 0},
        {"half a breath on", top + kPi / 3.0f, false, true, 0},
        {"a warm room", top, false, false, 0},
        {"the dead", top, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BreathingOwner owner;
        owner.mDead = c.dead;
        owner.mCold = c.cold;
        HumanMotion motion(&owner);
        // Replaces the random phase, so that the times in the table hold exactly.
        motion.mBreathPhase = 0.0f;
        motion.UpdateBreathPuff(c.time);
        EXPECT_EQ(owner.mPuffs, c.puffs);
    }
    HumanMotion ownerless(nullptr);
    ownerless.mBreathPhase = 0.0f;
    // There is no owner to ask or to notify here, so the call just has to return.
    ownerless.UpdateBreathPuff(top);
}

TEST(HumanMotionRandomTest, AControllerNeverLoadedGoesQuietly) {
    TsLogCapture log;
    {
        // The rig is declared first and so outlives the human that was made from it.
        TsHumanRig rig;
        auto human = rig.MakeHuman();
        EXPECT_EQ(human->GetBoneMap()->GetNodeCount(), 0);
        EXPECT_EQ(human->GetCharacter()->GetBoneCount(), 0);
        EXPECT_EQ(human->mSpeedMode, 1);
        EXPECT_EQ(human->mProgressIndicator, -1);
        EXPECT_EQ(human->mDrawMotion, 1);
        EXPECT_EQ(human->mLandTime, 0.7166667f);
        EXPECT_EQ(human->mTimeSincePeek, 100.0f);
        EXPECT_EQ(human->mWeaponReady, 1);
    }
    HumanMotion ownerless(nullptr);
    // With no owner Load cannot create a character, yet it still has to name the model it could
    // not load instead of using a null pointer.
    ownerless.Load(HumanActor({"soldier.kvm"}));
    EXPECT_EQ(ownerless.GetCharacter(), nullptr) << "no display, no character";
    EXPECT_TRUE(log.Contains("HumanMotion: Could not load character: soldier.kvm")) << log.Text();
}

} // namespace
