/*
 * Pins down the constants record: Create publishes it for both layers and destruction withdraws
 * it, the fixed names and a sample of the numbered values are right, and so are several
 * engine-wide defaults. The last two tests build a record directly, which leaves both global slots
 * untouched.
 */
#include "framework/managers/game_constants.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(OruConstants, CreateBuildsTheRecordOfBothLayers) {
    // The slot starts empty, so the pointer found in it below must come from Create.
    EXPECT_EQ(GetOruConstants(), nullptr);
    {
        std::unique_ptr<OruConstants> constants = OruConstants::Create("Tessaryne");
        ASSERT_NE(constants, nullptr);
        EXPECT_EQ(GetOruConstants(), constants.get());
        EXPECT_EQ(GetKvConstants(), static_cast<KvConstants*>(constants.get()));
        EXPECT_STREQ(constants->mTitle.Chars(), "Tessaryne");
        EXPECT_STREQ(constants->mTitleCopy.Chars(), "Tessaryne");
        const KvGUID guid = {0xE558B098, 0x92AA, 0x4DE1, {0xBF, 0x34, 0x39, 0xCF, 0xB6, 0x27, 0x6B, 0x53}};
        EXPECT_EQ(constants->mApplicationGuid, guid);
    }
    // A destroyed record is no longer reachable.
    EXPECT_EQ(GetOruConstants(), nullptr);
    // The derived destructor clears the game layer's slot, then the base destructor clears this
    // one.
    EXPECT_EQ(GetKvConstants(), nullptr);
}

TEST(OruConstants, NamesAndValuesTheReadersRelyOn) {
    OruConstants constants("T");
    const char* names[] = {constants.mAlphaTeamName.Chars(),     constants.mBravoTeamName.Chars(),
                           constants.mCharlieTeamName.Chars(),   constants.mSupportTeam1Name.Chars(),
                           constants.mSupportTeam2Name.Chars(),  constants.mSupportTeam3Name.Chars(),
                           constants.mCompanyName.Chars(),       constants.mPlatoonName.Chars(),
                           constants.mCheckpointFileName.Chars()};
    // Matched with the names above by position, so a new name goes into both lists and raises the
    // loop's count of 9.
    const char* expected[] = {"_Alpha",         "_Bravo",   "_Charlie", "Support Team 1", "Support Team 2",
                              "Support Team 3", "_Company", "_Platoon", "checkpoint.sav"};
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_STREQ(names[i], expected[i]);
    }
    EXPECT_EQ(constants.mNoId, -1);

    // Value 79 is an integer; every other value is a float.
    EXPECT_EQ(constants.GetInteger(79), 5);
    // GetFloat turns number 79 away before it indexes the table.
    EXPECT_EQ(constants.GetFloat(79), 0.0f);
    EXPECT_EQ(constants.GetInteger(78), 0);
    // Values 2 and 86 are the same quarter turn computed two ways.
    EXPECT_EQ(constants.GetFloat(2), constants.GetFloat(86));
    EXPECT_FLOAT_EQ(constants.GetFloat(2), 1.5707964f);
    EXPECT_FLOAT_EQ(constants.GetFloat(87), 0.78539819f);

    struct Case {
        int32_t number;
        float value;
    };
    // First, last and a value of each reader group, so an entry that slips shows.
    const Case cases[] = {{1, 0.3f},   {3, 1.8f},     {10, 60.0f},       {13, 20.0f}, {22, 40.0f},
                          {36, 0.3f},  {41, 1500.0f}, {49, 0.00066667f}, {60, 0.25f}, {64, 7.5f},
                          {78, 0.5f},  {80, 4.0f},    {82, 1.0f},        {84, 0.4f},  {85, 2.25f},
                          {93, -9.8f}, {98, 0.025f},  {100, 0.8f},       {101, 1.0f}};
    for (const Case& c : cases) {
        // Exact equality holds because each expected literal rounds to the same float as the one
        // in the table.
        EXPECT_EQ(constants.GetFloat(c.number), c.value) << "value " << c.number;
    }
    // The nearest numbers on either side of 1 to 101, where the answer is 0 instead of a read
    // outside the array.
    EXPECT_EQ(constants.GetFloat(0), 0.0f);
    EXPECT_EQ(constants.GetFloat(102), 0.0f);
}

TEST(KvConstants, EngineWideValues) {
    OruConstants constants("T");
    const KvConstants& base = constants;
    EXPECT_STREQ(base.mScreenShotPrefix.Chars(), "ScreenShot");
    // This literal rounds to the same float as 1.0f / 60.0f, so no tolerance is needed.
    EXPECT_EQ(base.mSecondsPerTick, 0.016666668f);
    EXPECT_EQ(base.mFullTurn, 6.283185307178f);
    EXPECT_EQ(base.mLargestFloat, 3.4028235e38f);
    const float up[3] = {0, 0, 1};
    const float third[3] = {0, -1, 0};
    // Compares bytes, so a -0.0 in place of 0.0 would fail as well.
    EXPECT_EQ(std::memcmp(base.mUpDirection, up, sizeof up), 0);
    EXPECT_EQ(std::memcmp(base.mThirdAxis, third, sizeof third), 0);
}

} // namespace
