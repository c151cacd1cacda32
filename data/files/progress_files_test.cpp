/*
 * Checks how best times and unlocked names behave on disk: a missing file, sorting, duplicates and
 * a save that fails. Tests either load text through the fixture or register a file in its
 * directory and call Load, Save or Unlock on it. Saved files are compared as whole text, so
 * element order and number format are pinned too.
 */
#include "data/files/progress_files.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/data/data_file_test_fixture.h"

namespace {

std::string PfStr(const KvString& s) {
    return s.Chars() ? s.Chars() : "";
}

using ProgressFilesTest = DataFileTest;

TEST_F(ProgressFilesTest, AMissingBestTimesFileIsCreatedEmpty) {
    BestTimes times;
    // No file was written beforehand, so this Load has to create it and then read it back as an
    // empty list.
    EXPECT_TRUE(times.Load(Register("best_times.xml"))) << mLog.Text();
    EXPECT_EQ(times.GetCount(), 0);
    EXPECT_EQ(mDir.Read("best_times.xml"), "<BestTimes/>\n");
}

TEST_F(ProgressFilesTest, BestTimesKeepTheFirstOfANameAndSaveSorted) {
    BestTimes times;
    // m2.mis comes twice and Ann's entry stands first, so Cy's time of 1 must not replace it. The
    // Other element is skipped, which leaves two missions.
    ASSERT_TRUE(LoadText(times, "<BestTimes>\r\n"
                                "\t<Mission filename=\"m2.mis\" player=\"Ann\" time=\"83.5\"/>\r\n"
                                "\t<Mission filename=\"m1.mis\" player=\"Bo\" time=\"12\"/>\r\n"
                                "\t<Mission filename=\"m2.mis\" player=\"Cy\" time=\"1\"/>\r\n"
                                "\t<Other filename=\"m0.mis\"/>\r\n"
                                "</BestTimes>\r\n"));
    EXPECT_EQ(times.GetCount(), 2);
    BestTimeRecord record;
    ASSERT_TRUE(times.GetBestTime(KvString("m2.mis"), record));
    EXPECT_EQ(PfStr(record.mPlayer), "Ann");
    EXPECT_FLOAT_EQ(record.mTime, 83.5f);

    // A0.mis is new and sorts before m1.mis, because a capital A is a smaller byte than a small m.
    // The second call replaces Bo's 12 with 10.
    times.SetBestTime(KvString("A0.mis"), KvString("Di"), 7.25f);
    times.SetBestTime(KvString("m1.mis"), KvString("Ed"), 10.0f);
    const std::string saved = SaveText(times);
    EXPECT_EQ(saved, "<BestTimes>\n"
                     "\t<Mission filename = \"A0.mis\" player = \"Di\" time = \"7.250000\"/>\n"
                     "\t<Mission filename = \"m1.mis\" player = \"Ed\" time = \"10.000000\"/>\n"
                     "\t<Mission filename = \"m2.mis\" player = \"Ann\" time = \"83.500000\"/>\n"
                     "</BestTimes>\n");

    BestTimes again;
    ASSERT_TRUE(LoadText(again, saved, "again.xml"));
    EXPECT_EQ(SaveText(again), saved);
    BestTimeRecord untouched{KvString("keep"), KvString("keep"), 1.0f};
    EXPECT_FALSE(again.GetBestTime(KvString("m3.mis"), untouched));
    EXPECT_EQ(PfStr(untouched.mPlayer), "keep");
}

// A save that cannot finish must leave the player's old file whole.
TEST_F(ProgressFilesTest, AFailedSaveLeavesTheOldFile) {
    mDir.Write("best_times.xml", "<BestTimes/>\n");
    // The blocker turns best_times.xml.tmp into a folder, so a file of that name cannot be opened
    // and the save fails before it touches the real file.
    mDir.Write("best_times.xml.tmp/blocker", "");
    BestTimes times;
    times.SetBestTime(KvString("m1.mis"), KvString("Ann"), 5.0f);
    EXPECT_FALSE(times.Save(Register("best_times.xml")));
    EXPECT_EQ(mDir.Read("best_times.xml"), "<BestTimes/>\n");
    EXPECT_NE(mLog.Text().find("BestTimes: Could not open "), std::string::npos) << mLog.Text();
}

TEST_F(ProgressFilesTest, UnlockedNamesKeepTheirCaseAndCompareLowerCased) {
    UnlockedMissions missions;
    ASSERT_TRUE(LoadText(missions, "<UnlockedMissions>\r\n\t<Mission>M01.MIS</Mission>\r\n"
                                   "\t<Mission>M01.MIS</Mission>\r\n\t<Outfit>x.off</Outfit>\r\n"
                                   "</UnlockedMissions>\r\n"));
    ASSERT_EQ(missions.mNames.GetCount(), 1);
    EXPECT_EQ(PfStr(missions.mNames[0]), "M01.MIS");
    // The asked name is lower-cased to m01.mis, which differs from the stored M01.MIS, so a name
    // loaded with capitals is not found.
    EXPECT_FALSE(missions.IsUnlocked(KvFileName("m01.mis")));

    const int32_t file = Register("unlocked_missions.xml");
    missions.Unlock(KvFileName("missions\\M01.mis"), file);
    // The first call stored m01.mis beside M01.MIS; this one finds it there and adds nothing, so
    // the saved file has two names and not three.
    missions.Unlock(KvFileName("m01.mis"), file);
    EXPECT_TRUE(missions.IsUnlocked(KvFileName("c:\\game\\M01.MIS")));
    const std::string saved = mDir.Read("unlocked_missions.xml");
    EXPECT_EQ(saved, "<UnlockedMissions>\n\t<Mission>M01.MIS</Mission>\n\t<Mission>m01.mis</Mission>\n"
                     "</UnlockedMissions>\n");

    UnlockedMissions again;
    ASSERT_TRUE(LoadText(again, saved, "again.xml"));
    EXPECT_EQ(SaveText(again), saved);

    UnlockedOutfits outfits;
    ASSERT_TRUE(LoadText(outfits,
                         "<UnlockedOutfits><Outfit>Ghillie.off</Outfit><Outfit>Ghillie.off</Outfit>"
                         "</UnlockedOutfits>",
                         "outfits.xml"));
    EXPECT_EQ(outfits.mNames.GetCount(), 1);
    EXPECT_TRUE(outfits.IsUnlocked(KvFileName("GHILLIE.OFF")) == false);
    // As with missions, the lower-case form has to stand next to Ghillie.off before the lookup
    // succeeds.
    outfits.Unlock(KvFileName("ghillie.off"), Register("unlocked_outfits.xml"));
    EXPECT_TRUE(outfits.IsUnlocked(KvFileName("GHILLIE.OFF")));
    EXPECT_EQ(mDir.Read("unlocked_outfits.xml"),
              "<UnlockedOutfits>\n\t<Outfit>Ghillie.off</Outfit>\n\t<Outfit>ghillie.off</Outfit>\n"
              "</UnlockedOutfits>\n");
}

} // namespace
