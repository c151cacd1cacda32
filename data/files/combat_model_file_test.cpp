/*
 * Checks how a combat model loads from XML text, saves back to it and streams in binary. One test
 * loads a document naming just two elements and reads other fields for their defaults. The other
 * fills a model in memory, compares its bytes with a hand-built sequence, then reads those bytes
 * into a second model. The fixture base supplies the load, save and byte helpers.
 */
#include "data/files/combat_model_file.h"

#include <gtest/gtest.h>

#include "testsupport/data/data_file_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"

class CombatModelFileTest : public DataFileTest {};

TEST_F(CombatModelFileTest, UnsetElementsKeepTheirDefaults) {
    CombatModelFile model;
    ASSERT_TRUE(
        LoadText(model, Document("CombatModelFile", "\t<BallisticHeadFactor>4.0</BallisticHeadFactor>\n"
                                                    "\t<RecruitEnemySkillAdjustment>-3.7"
                                                    "</RecruitEnemySkillAdjustment>\n")));
    EXPECT_EQ(model.mVersionNumber, 1.1f);
    EXPECT_EQ(model.mBallisticHeadFactor, 4.0f);
    EXPECT_EQ(model.mBallisticChestFactor, 0.0f);
    EXPECT_EQ(model.mBallisticArmoredChestFactors[3], 0.0f);
    EXPECT_EQ(model.mArcadeModeKillChanceFactor, 0.5f);
    EXPECT_EQ(model.mRecruitFriendlySkillAdjustment, 2);
    // The text was -3.7: this whole-number field drops the fraction toward zero, where rounding
    // would give -4. The save below therefore writes -3.
    EXPECT_EQ(model.mRecruitEnemySkillAdjustment, -3);
    EXPECT_EQ(model.mEliteFriendlySkillAdjustment, -2);
    EXPECT_EQ(model.mEliteEnemySkillAdjustment, 2);
    EXPECT_EQ(model.mVeteranEnemyDelayFactor, 1.0f);
    EXPECT_EQ(model.mRecruitEnemyAimFactor, 1.25f);
    EXPECT_EQ(model.mEliteEnemyAimFactor, 0.75f);
    EXPECT_NE(SaveText(model).find("\t<RecruitEnemySkillAdjustment>-3</RecruitEnemySkillAdjustment>\n"),
              std::string::npos);
}

TEST_F(CombatModelFileTest, TheBinaryFormIsPinned) {
    CombatModelFile model;
    model.mFileName = KvFileName("cmbtmodl.xml");
    model.mBallisticHeadFactor = 1.0f;
    model.mBallisticChestFactor = 2.0f;
    // Values 3 to 6 fill the gap between chest (2) and abdomen (7), so the eleven ballistic
    // factors stream as 1 to 11 and a swapped pair shows up.
    for (int i = 0; i < 4; ++i) {
        model.mBallisticArmoredChestFactors[i] = 3.0f + static_cast<float>(i);
    }
    model.mBallisticAbdomenFactor = 7.0f;
    model.mBallisticUpperArmFactor = 8.0f;
    model.mBallisticLowerArmFactor = 9.0f;
    model.mBallisticUpperLegFactor = 10.0f;
    model.mBallisticLowerLegFactor = 11.0f;
    model.mRecruitEnemyDelayFactor = 18.0f;
    model.mEliteEnemyAimFactor = 22.0f;

    TsBytes expected;
    // The length 13 counts the 12 characters of the name and its closing zero byte.
    expected.F32(1.1f).U32(13).Str("cmbtmodl.xml").U8(0);
    for (int i = 1; i <= 11; ++i) {
        expected.F32(static_cast<float>(i));
    }
    expected.F32(0.5f).F32(0.5f).I32(2).I32(-2).I32(-2).I32(2);
    expected.F32(18.0f).F32(1.0f).F32(1.0f).F32(1.25f).F32(22.0f);
    const std::vector<uint8_t> bytes = Bytes(model);
    EXPECT_EQ(bytes, expected.Bytes()) << TsHex(bytes);
    // 96 is the fixed part: version 4, name length 4, 18 more floats 72 and four integers 16. The
    // name adds its 13 bytes.
    EXPECT_EQ(model.GetStreamSize(), 96u + 13u);
    EXPECT_EQ(model.GetStreamSize(), bytes.size());

    CombatModelFile copy;
    ReadBack(bytes, copy);
    EXPECT_EQ(Bytes(copy), bytes);
    EXPECT_STREQ(copy.mFileName.Chars(), "cmbtmodl.xml");
}
