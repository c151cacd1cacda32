/*
 * Checks the hand-held item's XML and binary forms, above all where the item's own fields meet the
 * explosion data inside it. The XML cases load a short body and look at the fields, and one of
 * them saves and loads again to see what survives. The binary case compares the bytes with a
 * layout built by hand and then reads them back into a second item.
 */
#include "data/files/hand_held_item_file.h"

#include <gtest/gtest.h>

#include "testsupport/data/data_file_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"

class HandHeldItemFileTest : public DataFileTest {};

// None of the elements belongs to the explosion, so its values must be the ones Reset gave it. The
// word lamp is no number and leaves the type at 0, while S.KVM is stored in lower case.
TEST_F(HandHeldItemFileTest, AnItemWithoutExplosionKeepsTheExplosionDefaults) {
    HandHeldItemFile item;
    ASSERT_TRUE(
        LoadText(item, Document("HandHeldItemFile", "\t<NameToken>Light</NameToken>\n"
                                                    "\t<Type>lamp</Type>\n"
                                                    "\t<SimModelFileName>S.KVM</SimModelFileName>\n")));
    EXPECT_EQ(item.mType, 0);
    EXPECT_STREQ(item.mSimModelFileName.Chars(), "s.kvm");
    const ExplosionData& e = item.mExplosion;
    EXPECT_EQ(e.mVersion, 1);
    EXPECT_EQ(e.mDirectional, 0);
    EXPECT_EQ(e.mBlastRadius, 0.0f);
    EXPECT_EQ(e.mBackZone.mNearHalfWidth, 0.5f);
    EXPECT_EQ(e.mBackZone.mLength, 1.0f);
}

// IsStunOnly is not a name the item knows, so it must reach the explosion and come back after a
// save and reload. The icon index is read as 4 but not saved, which is why the reloaded item has
// -1.
TEST_F(HandHeldItemFileTest, ExplosionElementsGoToTheExplosionAndIconIndexIsNotWritten) {
    HandHeldItemFile item;
    ASSERT_TRUE(LoadText(item, Document("HandHeldItemFile", "\t<IsStunOnly>TRUE</IsStunOnly>\n"
                                                            "\t<IconNdx>4</IconNdx>\n"
                                                            "\t<Weight>1.5</Weight>\n")));
    EXPECT_EQ(item.mExplosion.mStunOnly, 1);
    EXPECT_EQ(item.mIconIndex, 4);
    const std::string saved = SaveText(item);
    const std::string head = "<HandHeldItemFile>\n"
                             "\t<VersionNumber>1.100000</VersionNumber>\n"
                             "\t<NameToken/>\n"
                             "\t<DescriptionToken/>\n"
                             "\t<ModelFileName/>\n"
                             "\t<SimModelFileName/>\n"
                             "\t<Weight>1.500000</Weight>\n"
                             "\t<Type>0</Type>\n"
                             "\t<ExplosionDataVersion>1</ExplosionDataVersion>\n";
    EXPECT_EQ(saved.substr(0, head.size()), head);
    EXPECT_EQ(saved.find("IconNdx"), std::string::npos);
    HandHeldItemFile reloaded;
    ASSERT_TRUE(LoadText(reloaded, saved, "again.itm"));
    EXPECT_EQ(reloaded.mIconIndex, -1);
    EXPECT_EQ(reloaded.mExplosion.mStunOnly, 1);
}

TEST_F(HandHeldItemFileTest, TheBinaryFormIsPinned) {
    HandHeldItemFile item;
    item.mFileName = KvFileName("i.itm");
    item.mNameToken = "n";
    item.mDescriptionToken = "d";
    item.mSimModelFileName = KvFileName("s");
    item.mWeight = 1.5f;
    item.mIconIndex = 3;
    item.mType = 2;
    item.mExplosion.mVisualType = 9;

    // The explosion's bytes come from its own writer, so this case pins where they stand in the
    // record, not how they are laid out.
    KvBinaryWriter explosion;
    item.mExplosion.Write(explosion);
    TsBytes expected;
    expected.F32(1.1f).U32(6).Str("i.itm").U8(0);
    // The lone 0 is the empty model file name: a length with no characters after it.
    expected.U32(2).Str("n").U8(0).U32(2).Str("d").U8(0).U32(0).U32(2).Str("s").U8(0);
    expected.F32(1.5f).I32(3).I32(2);
    for (uint8_t b : explosion.Bytes()) {
        expected.U8(b);
    }
    const std::vector<uint8_t> bytes = Bytes(item);
    EXPECT_EQ(bytes, expected.Bytes()) << TsHex(bytes);
    // The 36 is 8 for the version and the file name length plus the item's own 28. The string
    // bytes follow, 6 for i.itm and 2 for each one-letter text, and the explosion takes 150.
    EXPECT_EQ(item.GetStreamSize(), 36u + 6u + 2u + 2u + 0u + 2u + 150u);
    EXPECT_EQ(item.GetStreamSize(), bytes.size());

    HandHeldItemFile copy;
    ReadBack(bytes, copy);
    EXPECT_EQ(Bytes(copy), bytes);
    EXPECT_EQ(copy.mExplosion.mVisualType, 9);
}
