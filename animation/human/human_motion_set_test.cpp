/*
 * Checks the table of soldier motions by itself, then what loading a human does with it. The first
 * test counts the rows by flag bit, key step and option set, so an edited row shows up as a
 * changed total. The others load a human on a test rig and compare the registrations its character
 * recorded with the table, and look at the clips in the rig's motion manager, which humans share.
 * They cover the runs of root options, a second human reusing clips, a clip registered earlier
 * with another key step, and a load without a skeleton.
 */
#include "animation/human/human_motion_set.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "animation/human/human_motion.h"
#include "data/files/actor_file.h"
#include "framework/motion/motion_names.h"
#include "testsupport/animation/human_rig.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/foundation/memory_log_fixture.h"
#include "tools/sample_motions/sample_motions.h"

namespace {

TEST(HumanMotionSetTableTest, TheSetCountsAsItsFlagsKeyStepsAndOptionSetsSay) {
    // Entry b is the number of rows that have bit b set. The totals also agree with each other: 34
    // hits and 68 deaths make the 102 of bit 6, and with the 16 peeks they make the 118 of bit 5.
    const int expectedBits[22] = {335, 126, 16, 12, 8,  118, 102, 34, 68, 269, 92,
                                  10,  10,  11, 10, 15, 13,  7,   16, 4,  12,  141};
    int bits[32] = {};
    std::map<int32_t, int> keySteps;
    std::map<char, int> optionSets;
    std::set<std::string> names;
    std::set<uint32_t> words;
    for (const HumanMotionSetRow& row : kHumanMotionSet) {
        for (int b = 0; b < 32; ++b) {
            bits[b] += (row.flags >> b) & 1u ? 1 : 0;
        }
        ++keySteps[row.keyStep];
        ++optionSets[row.optionSet];
        // insert gives false in second when the name is already in the set. Names must be unique
        // because SetRowOf stops at the first match.
        EXPECT_TRUE(names.insert(row.name).second) << row.name << " twice";
        EXPECT_NE(MotionIndexOf(KvString(row.name)), kNoMotion) << row.name << " is no motion name";
        words.insert(row.flags);
    }
    // Runs over all 32 bits, so a flag from bit 22 up, which has no expected entry, must be clear
    // in each row.
    for (int b = 0; b < 32; ++b) {
        EXPECT_EQ(bits[b], b < 22 ? expectedBits[b] : 0) << "bit " << b;
    }
    // Both groupings cover the whole table: 33 + 497 + 3 and 415 + 4 + 114 each make 533.
    EXPECT_EQ(keySteps, (std::map<int32_t, int>{{1, 33}, {4, 497}, {5, 3}}));
    EXPECT_EQ(optionSets, (std::map<char, int>{{'A', 415}, {'B', 4}, {'C', 114}}));
    EXPECT_EQ(words.size(), 44u);
    // The prone idles and crawls the body plays are there; the prone crawls with a grenade are
    // named by no choice of the body and stay out.
    for (const char* prone :
         {"500_tpm_base", "1013_tpe_nada_base", "505_tpm_mf", "506_tpm_mb", "507_tpm_ml", "508_tpm_mr",
          "2115_tpm_mf_grn", "2116_tpm_mb_grn", "2117_tpm_ml_grn", "2118_tpm_mr_grn"}) {
        EXPECT_EQ(names.count(prone), 1u) << prone;
    }
    EXPECT_EQ(names.count("2119_tpw_l_grn"), 0u);
}

// Searches the table from the start and compares the text. The result points into the constant
// table and so stays valid; it is null for a name without a row, which a caller must check first.
const HumanMotionSetRow* SetRowOf(const std::string& name) {
    for (const HumanMotionSetRow& row : kHumanMotionSet) {
        if (name == row.name) {
            return &row;
        }
    }
    return nullptr;
}

class HumanMotionSetLoadTest : public TsMemoryLogTest {
protected:
    // The model has to be listed before LoadedHuman runs, since a load that gets no skeleton
    // registers no motions.
    void SetUp() override {
        TsMemoryLogTest::SetUp();
        mRig.mModels.mFiles = {"soldier.kvm"};
    }
    std::unique_ptr<HumanMotion> LoadedHuman() {
        auto human = mRig.MakeHuman();
        ActorFile actor;
        actor.mModelNames.Add(KvString("soldier.kvm"));
        human->Load(actor);
        return human;
    }

    TsLogCapture mLog;
    TsHumanRig mRig;
};

TEST_F(HumanMotionSetLoadTest, TheSetIsRegisteredInFourRunsEachWithItsRootOptions) {
    auto human = LoadedHuman();
    const TsRigCharacter* character = TsHumanRig::RigCharacterOf(*human);
    // Asserted, not just expected, because the loops below index this list by the run counts,
    // which add up to the same 381 + 4 + 34 + 114 = 533.
    ASSERT_EQ(character->mRegistrations.size(), kHumanMotionSetSize);
    struct Run {
        const char* what;
        size_t count;
        uint8_t a[3];
        uint8_t b[3];
        float offsetZ;
    };
    const Run runs[] = {
        {"ground drift out", 381, {1, 1, 0}, {1, 1, 1}, 0.0f},
        {"the climbs", 4, {1, 1, 1}, {1, 1, 1}, 0.9f},
        {"the hit reactions", 34, {1, 1, 0}, {1, 1, 1}, 0.0f},
        {"roots as recorded", 114, {0, 0, 0}, {1, 1, 1}, 0.0f},
    };
    // The hit reactions are 'A' rows too, but come after the climbs in a run of their own: 381 +
    // 34 gives the table's 415 'A' rows.
    const char runSets[] = {'A', 'B', 'A', 'C'};
    size_t at = 0;
    for (size_t r = 0; r < std::size(runs); ++r) {
        const Run& run = runs[r];
        SCOPED_TRACE(run.what);
        for (size_t i = 0; i < run.count; ++i, ++at) {
            const TsMotionRegistration& reg = character->mRegistrations[at];
            const HumanMotionSetRow* row = SetRowOf(reg.name);
            ASSERT_NE(row, nullptr) << reg.name;
            EXPECT_EQ(row->optionSet, runSets[r]) << reg.name;
            // 0xE1 is the standing bit and 0xE2 the crouched bit, each with the hit bits 5, 6 and
            // 7. The first and third runs carry equal options, so only the flag word tells them
            // apart.
            const bool hit = row->flags == 0xE1 || row->flags == 0xE2;
            EXPECT_EQ(hit, r == 2) << reg.name;
            EXPECT_EQ(reg.flags, row->flags) << reg.name;
            EXPECT_EQ(reg.keyStep, row->keyStep) << reg.name;
            EXPECT_EQ(reg.clipTag, 0u);
            EXPECT_EQ(reg.readerOption, 1u);
            EXPECT_TRUE(reg.aliasEmpty);
            EXPECT_FALSE(reg.writeCache);
            EXPECT_EQ(reg.textOption, 0u);
            EXPECT_EQ(reg.keyOption, 0u);
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(reg.switchesA[k], run.a[k]) << reg.name;
                EXPECT_EQ(reg.switchesB[k], run.b[k]) << reg.name;
            }
            EXPECT_EQ(reg.offset.x, 0.0f);
            EXPECT_EQ(reg.offset.y, 0.0f);
            EXPECT_EQ(reg.offset.z, run.offsetZ) << reg.name;
        }
    }
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(character->mSwitchesA[k], 0) << "the defaults stay those of the last run";
        EXPECT_EQ(character->mSwitchesB[k], 1);
    }
    EXPECT_EQ(character->mOffset.z, 0.0f);
}

TEST_F(HumanMotionSetLoadTest, OnlyTheFirstHumanReadsTheMotionFiles) {
    const std::filesystem::path folder = std::filesystem::path(mDir.Path()) / "data/motion";
    std::filesystem::create_directories(folder);
    // The text forms, which a human reads from the motion folder itself.
    for (const char* name : {"086_tum_w1", "760_tud_exp_f"}) {
        // The stream is a temporary that closes at the end of the statement, so the text is
        // written out before a human loads.
        std::ofstream(folder / (std::string(name) + ".not"), std::ios::binary) << SampleMotionText(name);
    }
    auto first = LoadedHuman();
    MotionClip* walk = mRig.mMotions.FindMotion(KvString("086_tum_w1"));
    ASSERT_NE(walk, nullptr) << mLog.Text();
    // 0x200201 is the walk-cycle bit 21, bit 9 and the standing bit 0.
    EXPECT_EQ(walk->GetFlags(), 0x200201u);
    EXPECT_EQ(walk->GetKeyStep(), 4);
    MotionClip* blast = mRig.mMotions.FindMotion(KvString("760_tud_exp_f"));
    ASSERT_NE(blast, nullptr);
    // 0x161 is the death bit 8 with bits 6 and 5, and the standing bit 0.
    EXPECT_EQ(blast->GetFlags(), 0x000161u);
    // Registration is attempted for the full set, yet only the two motions with a file become
    // clips.
    EXPECT_EQ(mRig.mMotions.GetCount(), 2u);

    // With the files gone, the second human can only find the shared ones.
    std::filesystem::remove_all(folder);
    auto second = LoadedHuman();
    EXPECT_EQ(mRig.mMotions.GetCount(), 2u);
    // The same pointer must come back: the clip was neither dropped nor replaced by the second
    // load.
    EXPECT_EQ(mRig.mMotions.FindMotion(KvString("086_tum_w1")), walk);
    EXPECT_EQ(walk->GetFlags(), 0x200201u);
    EXPECT_EQ(TsHumanRig::RigCharacterOf(*second)->mRegistrations.size(), kHumanMotionSetSize);
    for (const TsMotionRegistration& reg : TsHumanRig::RigCharacterOf(*second)->mRegistrations) {
        EXPECT_NE(reg.name, "2119_tpw_l_grn");
    }
    EXPECT_EQ(mRig.mMotions.FindMotion(KvString("2119_tpw_l_grn")), nullptr);
}

TEST_F(HumanMotionSetLoadTest, AMotionRegisteredFirstWithKeyStepTwoKeepsIt) {
    const std::filesystem::path folder = std::filesystem::path(mDir.Path()) / "data/motion";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "002_tum_cyc_a.not", std::ios::binary) << SampleMotionText("002_tum_cyc_a");
    TsRigCharacter menu(&mRig.mMotions);
    ASSERT_TRUE(menu.LoadCharacterCHR(KvString("soldier.kvm"), 0, true));
    menu.SetMotionDirectory(KvString("data\\motion"));
    // No row of the table has key step 2, so finding 2 after the human has loaded proves that the
    // earlier clip was kept. Its flag word is 0 here, so the 0x201 seen below was written by the
    // human's load.
    ASSERT_TRUE(menu.RegisterMotion(KvString("002_tum_cyc_a"), 0, 1, KvString(), false, 2, 0, 0, 0))
        << mLog.Text();
    auto human = LoadedHuman();
    MotionClip* idle = mRig.mMotions.FindMotion(KvString("002_tum_cyc_a"));
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->GetKeyStep(), 2);
    EXPECT_EQ(idle->GetFlags(), 0x000201u) << "only the flag word is written again";
}

TEST_F(HumanMotionSetLoadTest, WithoutASkeletonNothingIsRegisteredAndNothingLogged) {
    // Put into the manager by hand with flag word 0, so the test can see that the load leaves both
    // the flags and the clip count alone.
    MotionClip* base = mRig.AddClip("001_tum_base", 10);
    auto human = mRig.MakeHuman();
    human->Load(ActorFile());
    EXPECT_EQ(base->GetFlags(), 0u);
    EXPECT_EQ(mRig.mMotions.GetCount(), 1u);
    EXPECT_EQ(mLog.Text(), "");
}

} // namespace
