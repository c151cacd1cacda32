/*
 * Checks in one test how an outfit's kit list and tokens fare through loading, saving and loading
 * again into the same object.
 */
#include "data/files/outfit_file.h"

#include <gtest/gtest.h>

#include "testsupport/data/data_file_test_fixture.h"

class OutfitFileTest : public DataFileTest {};

TEST_F(OutfitFileTest, KitFilesKeepTheirOrderAndCapitalsAndAreWrittenLast) {
    OutfitFile outfit;
    // Kit names are mixed with other elements here, and DescriptionToken is left out. The save
    // below must gather the kits at the end in the order read and still write the missing token as
    // an empty element.
    ASSERT_TRUE(LoadText(outfit, Document("OutfitFile", "\t<KitFileName>Rifle.kit</KitFileName>\n"
                                                        "\t<NameToken>N</NameToken>\n"
                                                        "\t<KitFileName>b.kit</KitFileName>\n"
                                                        "\t<VersionNumber>1.5</VersionNumber>\n"
                                                        "\t<KitFileName>C.KIT</KitFileName>\n")));
    ASSERT_EQ(outfit.mKitFileNames.GetCount(), 3);
    EXPECT_STREQ(outfit.mKitFileNames[0].Chars(), "Rifle.kit");
    EXPECT_EQ(SaveText(outfit), Document("OutfitFile", "\t<VersionNumber>1.500000</VersionNumber>\n"
                                                       "\t<NameToken>N</NameToken>\n"
                                                       "\t<DescriptionToken/>\n"
                                                       "\t<KitFileName>Rifle.kit</KitFileName>\n"
                                                       "\t<KitFileName>b.kit</KitFileName>\n"
                                                       "\t<KitFileName>C.KIT</KitFileName>\n"));

    // The same object is loaded again, so the three earlier kits, the token and version 1.5 must
    // be gone; without a reset first there would be four kits.
    ASSERT_TRUE(LoadText(outfit, Document("OutfitFile", "\t<KitFileName>only.kit</KitFileName>\n")));
    ASSERT_EQ(outfit.mKitFileNames.GetCount(), 1);
    EXPECT_STREQ(outfit.mKitFileNames[0].Chars(), "only.kit");
    EXPECT_STREQ(outfit.mNameToken.Chars(), "");
    EXPECT_EQ(outfit.mVersionNumber, 1.0f);

    ASSERT_TRUE(LoadText(outfit, Document("OutfitFile", "")));
    EXPECT_EQ(outfit.mKitFileNames.GetCount(), 0);
}
