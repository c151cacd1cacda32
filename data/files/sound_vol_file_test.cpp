/*
 * Writes small XML documents to the test directory, loads them through SoundVolFile, and checks
 * the entries, their count and the log. The fixture's Load wraps a body in the root element and
 * reads it into one shared mFile, so within a test a later load must also clear what an earlier
 * one left. The file name table is tested without the fixture because it needs no file.
 */
#include "data/files/sound_vol_file.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/data/data_file_test_fixture.h"

namespace {

// A string that was never given text can have null Chars(), and std::string must not be built from
// null.
std::string SvStr(const KvString& s) {
    return s.Chars() ? s.Chars() : "";
}

class SoundVolFileTest : public DataFileTest {
protected:
    bool Load(const std::string& body) {
        mDir.Write("vol.xml", "<SoundVolFile>\n" + body + "</SoundVolFile>\n");
        return mFile.Load(Register("vol.xml"));
    }
    SoundVolFile mFile;
};

TEST_F(SoundVolFileTest, EntriesTakeTheirAttributesAndTheDefaults) {
    // The first entry gives only a name, so its other fields must show their defaults. The second
    // sets them all, in an order unlike that of the struct checks below.
    ASSERT_TRUE(Load("<VersionNumber>2.5</VersionNumber>\n"
                     "<Entry Filename=\"Footstep_Grass.WAV\"/>\n"
                     "<Entry Ambient=\"1\" Rolloff=\"3\" Max=\"40\" Min=\"2\" Length=\"1.5\" Volume=\"0.5\" "
                     "Intensity=\"7\" Filename=\"a.wav\" Volume=\"0.25\" volume=\"9\"/>\n"));
    EXPECT_FLOAT_EQ(mFile.mVersionNumber, 2.5f);
    ASSERT_EQ(mFile.GetEntryCount(), 2);
    const SoundVolEntry& plain = mFile.GetEntry(0);
    // The name is stored in lower case, whatever case the file uses.
    EXPECT_EQ(SvStr(plain.mSoundName), "footstep_grass.wav");
    EXPECT_FLOAT_EQ(plain.mIntensity, 100.0f);
    EXPECT_FLOAT_EQ(plain.mVolume, 1.0f);
    EXPECT_FLOAT_EQ(plain.mLength, 0.0f);
    EXPECT_FLOAT_EQ(plain.mMinDistance, 1.0f);
    EXPECT_FLOAT_EQ(plain.mMaxDistance, 2000.0f);
    EXPECT_FLOAT_EQ(plain.mRolloff, 2000.0f);
    EXPECT_EQ(plain.mAmbient, 0);
    const SoundVolEntry& full = mFile.GetEntry(1);
    EXPECT_EQ(SvStr(full.mSoundName), "a.wav");
    EXPECT_FLOAT_EQ(full.mIntensity, 7.0f);
    // "Volume" appears twice and the later 0.25 replaces 0.5. The "volume" with 9 changes nothing,
    // as attribute names are matched by case.
    EXPECT_FLOAT_EQ(full.mVolume, 0.25f);
    EXPECT_FLOAT_EQ(full.mLength, 1.5f);
    EXPECT_FLOAT_EQ(full.mMinDistance, 2.0f);
    EXPECT_FLOAT_EQ(full.mMaxDistance, 40.0f);
    EXPECT_FLOAT_EQ(full.mRolloff, 3.0f);
    EXPECT_EQ(full.mAmbient, 1);
}

TEST_F(SoundVolFileTest, AmbientIsTrueOnlyForTheTextOne) {
    // "01" and "2" would pass as nonzero numbers, so these values show that the flag is compared
    // as text.
    for (const char* value : {"true", "01", "2", ""}) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(Load(std::string("<Entry Ambient=\"") + value + "\"/>\n"));
        EXPECT_EQ(mFile.GetEntry(0).mAmbient, 0);
    }
}

// "Count" may only size the list within the entries the file holds.
TEST_F(SoundVolFileTest, CountIsBoundedByTheEntriesPresent) {
    struct Case {
        const char* mBody;
        int32_t mCount;
        bool mLogged;
    };
    // "Count" acts where it stands. In the last case it cuts two entries to one, but the next
    // "Entry" still takes the third place, so the list ends at 3 with a blank second entry.
    const Case cases[] = {
        {"<Entry/><Entry/><Entry/><Entry/><Entry/>", 5, false},
        {"<Count>3</Count><Entry/><Entry/>", 2, true},
        {"<Entry/><Entry/><Entry/><Count>1</Count>", 1, false},
        {"<Entry/><Entry/><Entry/><Count>5</Count>", 3, true},
        {"<Count>2000000000</Count><Entry/>", 1, true},
        {"<Count>-4</Count>", 0, false},
        {"<Entry/><Entry Filename=\"x.wav\"/><Count>1</Count><Entry Filename=\"y.wav\"/>", 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mBody);
        // Without this, a message from an earlier case would satisfy the search below.
        mLog.Clear();
        ASSERT_TRUE(Load(std::string(c.mBody) + "\n"));
        EXPECT_EQ(mFile.GetEntryCount(), c.mCount);
        EXPECT_EQ(mLog.Text().find("SoundVol: Count") != std::string::npos, c.mLogged) << mLog.Text();
    }
    // A smaller "Count" does not move the next entry back: the dropped places come back empty.
    EXPECT_EQ(SvStr(mFile.GetEntry(1).mSoundName), "");
    EXPECT_EQ(SvStr(mFile.GetEntry(2).mSoundName), "y.wav");
}

TEST_F(SoundVolFileTest, FailuresLogTheirLineAndLeaveNoEntries) {
    // A good load first, so that the 0 checked below shows the failed load emptied the list.
    ASSERT_TRUE(Load("<Entry/>"));
    mDir.Write("bad.xml", "<Other/>\n");
    EXPECT_FALSE(mFile.Load(Register("bad.xml")));
    EXPECT_EQ(mFile.GetEntryCount(), 0);
    EXPECT_NE(mLog.Text().find("SoundVol: Invalid XML root node\n"), std::string::npos);
    EXPECT_FALSE(mFile.Load(Register("missing.xml")));
    EXPECT_NE(mLog.Text().find("SoundVol: Could not open file " + LoggedPath("missing.xml")),
              std::string::npos);
}

TEST(SoundVolFileNames, CategoriesByIndex) {
    EXPECT_STREQ(SoundVolFile::GetFileName(0), "effects.xml");
    EXPECT_STREQ(SoundVolFile::GetFileName(11), "music.xml");
    EXPECT_STREQ(SoundVolFile::GetFileName(13), "training.xml");
    // The valid indices are 0 to 13, so 14 and -1 are the nearest ones outside on either side.
    EXPECT_EQ(SoundVolFile::GetFileName(14), nullptr);
    EXPECT_EQ(SoundVolFile::GetFileName(-1), nullptr);
}

} // namespace
