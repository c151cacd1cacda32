/*
 * Loads TOE documents from text and checks which companies reach mSetup, what is written back, and
 * what a reset or a failed load leaves behind. Each test builds its own TOEFile and uses the
 * shared fixture to load, save and read the log. The version element matters most here, since no
 * company is read without it.
 */
#include "data/files/toe_file.h"

#include <gtest/gtest.h>

#include "testsupport/data/data_file_test_fixture.h"

namespace {

std::string ToeStr(const KvString& s) {
    return s.Chars() ? s.Chars() : "";
}

} // namespace

class TOEFileTest : public DataFileTest {};

TEST_F(TOEFileTest, CompaniesAnywhereUnderTheRootAreReadOnceTheVersionIsMet) {
    TOEFile toe;
    // Companies 1 and 2 stand on either side of the version and both are read. Company 9 is inside
    // "Units" and not directly under the root, so it is skipped.
    ASSERT_TRUE(
        LoadText(toe, Document("TOEFile", "\t<Company VaskId = \"1\" Name = \"Before\"/>\n"
                                          "\t<Units><Company VaskId = \"9\" Name = \"Inside\"/></Units>\n"
                                          "\t<VersionNumber>1.5</VersionNumber>\n"
                                          "\t<Company VaskId = \"2\" Name = \"After\">\n"
                                          "\t\t<Platoon VaskId = \"10\" Name = \"P\"/>\n"
                                          "\t</Company>\n"
                                          "\t<VersionNumber>1.7</VersionNumber>\n")));
    EXPECT_EQ(toe.mLoaded, 1);
    EXPECT_EQ(toe.mVersionNumber, 1.5f) << "the first version element ends the walk";
    ASSERT_EQ(toe.mSetup->mCompanies.GetCount(), 2);
    EXPECT_EQ(ToeStr(toe.mSetup->mCompanies[0].mName), "Before");
    EXPECT_EQ(ToeStr(toe.mSetup->mCompanies[1].mName), "After");
    EXPECT_EQ(toe.mSetup->mPlatoons.GetCount(), 1);
    // Whatever version was read, this writer's version is written.
    EXPECT_EQ(SaveText(toe),
              Document("TOEFile", "\t<VersionNumber>2.000000</VersionNumber>\n"
                                  "\t<Company VaskId = \"1\" ScriptId = \"0\" Name = \"Before\"/>\n"
                                  "\t<Company VaskId = \"2\" ScriptId = \"0\" Name = \"After\">\n"
                                  "\t\t<Platoon VaskId = \"10\" ScriptId = \"0\" Name = \"P\"/>\n"
                                  "\t</Company>\n"));
}

TEST_F(TOEFileTest, WithoutAVersionTheFileLoadsWithNoForces) {
    TOEFile toe;
    ASSERT_TRUE(LoadText(toe, Document("TOEFile", "\t<Company VaskId = \"1\" Name = \"A\"/>\n")));
    EXPECT_EQ(toe.mLoaded, 1);
    EXPECT_EQ(toe.mSetup->mCompanies.GetCount(), 0);
    // No version was read, so this is the default set by the reset.
    EXPECT_EQ(toe.mVersionNumber, 2.0f);
}

TEST_F(TOEFileTest, ALoadReplacesTheForcesAndResetEmptiesTheFileName) {
    TOEFile toe;
    ASSERT_TRUE(LoadText(toe, Document("TOEFile", "\t<VersionNumber>1</VersionNumber>\n"
                                                  "\t<Company VaskId = \"1\" Name = \"A\"/>\n"
                                                  "\t<Company VaskId = \"2\" Name = \"B\"/>\n")));
    // Set by hand so that the next load has a name to clear.
    toe.mFileName = KvFileName("first.toe");
    ASSERT_TRUE(LoadText(toe, Document("TOEFile", "\t<VersionNumber>2</VersionNumber>\n"
                                                  "\t<Company VaskId = \"3\" Name = \"C\"/>\n")));
    ASSERT_EQ(toe.mSetup->mCompanies.GetCount(), 1);
    EXPECT_EQ(ToeStr(toe.mSetup->mCompanies[0].mName), "C");
    // An unallocated string and an allocated one of length 0 both count as empty.
    EXPECT_FALSE(toe.mFileName.IsAllocated() && toe.mFileName.Length() > 0)
        << "the load's reset emptied the name";

    toe.mFileName = KvFileName("second.toe");
    // Differs from the default 2.0, so the check below proves that Reset restores it.
    toe.mVersionNumber = 1.0f;
    toe.Reset();
    EXPECT_EQ(ToeStr(toe.mFileName), "");
    EXPECT_EQ(toe.mLoaded, 0);
    EXPECT_EQ(toe.mVersionNumber, 2.0f);
    EXPECT_EQ(toe.mSetup->mCompanies.GetCount(), 0);
}

TEST_F(TOEFileTest, AFailedLoadLeavesTheLoadedFlagClear) {
    TOEFile toe;
    // Sets the flag to 1 first, so the 0 after the cut document must come from the reset that
    // starts the failed load.
    ASSERT_TRUE(LoadText(toe, Document("TOEFile", "\t<VersionNumber>2</VersionNumber>\n")));
    mLog.Clear();
    // The document ends inside an element, so parsing fails and CheckLoaded, which would set the
    // flag, is not reached.
    EXPECT_FALSE(LoadText(toe, "<TOEFile><VersionNumber>2", "cut.toe"));
    EXPECT_EQ(toe.mLoaded, 0);
    EXPECT_FALSE(toe.Load(Register("missing.toe")));
    EXPECT_EQ(toe.mLoaded, 0);
    EXPECT_TRUE(mLog.Contains("TOEFile: Could not find/parse " + LoggedPath("missing.toe") + "\n"))
        << mLog.Text();
}
