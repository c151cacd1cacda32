/*
 * Checks actors through text loads, saves and binary streams. The text tests load a small
 * document, look at the fields and compare the whole saved text, so both the order of elements and
 * the way empty fields appear are fixed. The binary tests compare the stream byte for byte with a
 * hand-built one, check GetStreamSize against its length, and then damage or shorten it to see
 * Read fail. The last test creates and destroys the shared string manager itself, because
 * LocaliseName depends on its state.
 */
#include "data/files/actor_file.h"

#include <gtest/gtest.h>

#include "foundation/text/str_mgr.h"
#include "testsupport/data/data_file_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"

class ActorFileTest : public DataFileTest {};

namespace {

// Tells a string that was never set, whose Chars() is null, from one holding an empty text;
// comparing the two forms matters because they stream differently.
std::string ActorStr(const KvString& s) {
    return s.Chars() ? s.Chars() : "(unset)";
}

// What every save writes between the model names and the scales of a default actor.
const char* const kActorDefaultSkills = "\t<Weapon>1</Weapon>\n"
                                        "\t<Stamina>1</Stamina>\n"
                                        "\t<Stealth>1</Stealth>\n"
                                        "\t<Leadership>1</Leadership>\n";
// Attachments would be written between the skills and this tail. A default actor has none, so the
// two pieces join directly.
const char* const kActorDefaultTail = "\t<ScaleX>1.000000</ScaleX>\n"
                                      "\t<ScaleY>1.000000</ScaleY>\n"
                                      "\t<ScaleZ>1.000000</ScaleZ>\n"
                                      "\t<VoiceType>1</VoiceType>\n";

} // namespace

TEST_F(ActorFileTest, TheLastModelElementDecidesHowManyLevelsCount) {
    struct Case {
        const char* mBody;
        int32_t mCount;
        const char* mWritten;
    };
    // In the second case LOD3 sizes the list to 3 and the skipped level is saved as <LOD2/>. In
    // the third, LOD2 makes two entries and ModelName then cuts the list to one, so b.kvm is lost.
    // With no model element the list stays empty and nothing is written for it.
    const Case cases[] = {
        {"<ModelName>a.kvm</ModelName>", 1, "\t<ModelName>a.kvm</ModelName>\n"},
        {"<ModelName>a.kvm</ModelName><LOD3>c.kvm</LOD3>", 3,
         "\t<ModelName>a.kvm</ModelName>\n\t<LOD2/>\n\t<LOD3>c.kvm</LOD3>\n"},
        {"<LOD2>b.kvm</LOD2><ModelName>a.kvm</ModelName>", 1, "\t<ModelName>a.kvm</ModelName>\n"},
        {"<ModelName>a</ModelName><LOD2>b</LOD2><LOD3>c</LOD3><LOD4>d</LOD4>", 4,
         "\t<ModelName>a</ModelName>\n\t<LOD2>b</LOD2>\n\t<LOD3>c</LOD3>\n\t<LOD4>d</LOD4>\n"},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mBody);
        ActorFile actor;
        ASSERT_TRUE(LoadText(actor, std::string("<ActorFile>") + c.mBody + "</ActorFile>"));
        EXPECT_EQ(actor.mModelNames.GetCount(), c.mCount);
        // KitPath is missing here while ActorName, ModelFace and BlinkFaceName appear as empty
        // elements, because only KitPath and the attachments are left out when empty.
        const std::string expected = std::string("<ActorFile>\n"
                                                 "\t<VersionNumber>1.000000</VersionNumber>\n"
                                                 "\t<ArmorLevel>0</ArmorLevel>\n"
                                                 "\t<ActorName/>\n"
                                                 "\t<ModelFace/>\n"
                                                 "\t<BlinkFaceName/>\n") +
                                     c.mWritten + kActorDefaultSkills + kActorDefaultTail + "</ActorFile>\n";
        EXPECT_EQ(SaveText(actor), expected);
    }
}

// The input is shuffled on purpose: the fields must land by name, and the save must come out in
// the order of WriteElements whatever the order of the source.
TEST_F(ActorFileTest, EveryFieldReadsAndWritesInItsOwnOrder) {
    ActorFile actor;
    ASSERT_TRUE(LoadText(actor, Document("ActorFile", "\t<VoiceType>3</VoiceType>\n"
                                                      "\t<SpineMidAttachment>radio.kvm</SpineMidAttachment>\n"
                                                      "\t<HeadAttachment>Helmet.kvm</HeadAttachment>\n"
                                                      "\t<ScaleY>1.05</ScaleY>\n"
                                                      "\t<Leadership>4</Leadership>\n"
                                                      "\t<KitPath>Rifleman.kit</KitPath>\n"
                                                      "\t<ActorName>Sgt. Vale</ActorName>\n"
                                                      "\t<ArmorLevel>2</ArmorLevel>\n"
                                                      "\t<ModelFace>vale_face.kvb</ModelFace>\n"
                                                      "\t<Weapon>5x</Weapon>\n"
                                                      "\t<Unknown>7</Unknown>\n"
                                                      "\t<Stamina>none</Stamina>\n")));
    // The number is read up to the first character that doesn't fit, so "5x" gives 5.
    EXPECT_EQ(actor.mWeapon, 5);
    // Text with no number gives 0, not the default of 1; a default survives only where the element
    // is absent, as with Stealth.
    EXPECT_EQ(actor.mStamina, 0);
    EXPECT_EQ(ActorStr(actor.mHeadAttachment), "Helmet.kvm") << "kept as written";
    EXPECT_EQ(ActorStr(actor.mNeckAttachment), "(unset)");
    // The unknown element is gone after the save, and 1.05 comes back as 1.050000 since floats are
    // written with six decimals.
    EXPECT_EQ(SaveText(actor), Document("ActorFile", "\t<VersionNumber>1.000000</VersionNumber>\n"
                                                     "\t<ArmorLevel>2</ArmorLevel>\n"
                                                     "\t<ActorName>Sgt. Vale</ActorName>\n"
                                                     "\t<ModelFace>vale_face.kvb</ModelFace>\n"
                                                     "\t<BlinkFaceName/>\n"
                                                     "\t<KitPath>Rifleman.kit</KitPath>\n"
                                                     "\t<Weapon>5</Weapon>\n"
                                                     "\t<Stamina>0</Stamina>\n"
                                                     "\t<Stealth>1</Stealth>\n"
                                                     "\t<Leadership>4</Leadership>\n"
                                                     "\t<HeadAttachment>Helmet.kvm</HeadAttachment>\n"
                                                     "\t<SpineMidAttachment>radio.kvm</SpineMidAttachment>\n"
                                                     "\t<ScaleX>1.000000</ScaleX>\n"
                                                     "\t<ScaleY>1.050000</ScaleY>\n"
                                                     "\t<ScaleZ>1.000000</ScaleZ>\n"
                                                     "\t<VoiceType>3</VoiceType>\n"));
}

// Loads two files into one object. The second names neither an attachment nor a weapon, so any
// value left from the first would show.
TEST_F(ActorFileTest, ALoadStartsFromTheDefaults) {
    ActorFile actor;
    ASSERT_TRUE(LoadText(actor, "<ActorFile><HeadAttachment>h</HeadAttachment><ModelName>a</ModelName>"
                                "<LOD2>b</LOD2><Weapon>4</Weapon></ActorFile>"));
    ASSERT_TRUE(LoadText(actor, "<ActorFile><ModelName>x</ModelName><LOD3>z</LOD3></ActorFile>", "b.atr"));
    EXPECT_EQ(ActorStr(actor.mHeadAttachment), "(unset)");
    EXPECT_EQ(actor.mWeapon, 1);
    ASSERT_EQ(actor.mModelNames.GetCount(), 3);
    // Index 1 held "b" after the first load, and the second file skips that level.
    EXPECT_EQ(ActorStr(actor.mModelNames[1]), "(unset)") << "no level of the earlier file shows through";
}

// Covers a wrong root element and a file that can't be opened; both must return false and log one
// line that starts with the class's own prefix.
TEST_F(ActorFileTest, TheFrameFailuresCarryThePrefix) {
    ActorFile actor;
    EXPECT_FALSE(LoadText(actor, "<KitFile/>"));
    EXPECT_EQ(mLog.Text(), "ActorFile: Invalid XML root node\n");
    // The log is compared as a whole, so the first message must go before the second failure.
    mLog.Clear();
    EXPECT_FALSE(actor.Load(Register("absent.atr")));
    EXPECT_EQ(mLog.Text(), "ActorFile: Could not open file " + LoggedPath("absent.atr") + "\n");
}

TEST_F(ActorFileTest, TheBinaryFormIsPinnedAndLeavesArmourOut) {
    ActorFile actor;
    actor.mFileName = KvFileName("a.atr");
    actor.mActorName = "Vale";
    actor.mKitPath = "k";
    actor.mWeapon = 2;
    actor.mStamina = 3;
    actor.mStealth = 4;
    actor.mLeadership = 5;
    actor.mArmorLevel = 3;
    actor.mModelNames.Add(KvString("m"));
    // An unset name next to a set one shows that the list keeps its empty entries in the stream.
    actor.mModelNames.Add(KvString());
    actor.mNeckAttachment = "n";
    actor.mScaleZ = 2.0f;
    actor.mVoiceType = 2;

    TsBytes expected;
    // The length 6 is the five characters of "a.atr" plus the closing zero, which U8(0) adds by
    // hand.
    expected.F32(1.0f).U32(6).Str("a.atr").U8(0);
    // ModelFace and BlinkFaceName are empty but set by the constructor, hence length 1 and a lone
    // zero byte.
    expected.U32(1).U8(0).U32(1).U8(0).U32(5).Str("Vale").U8(0).U32(2).Str("k").U8(0);
    expected.I32(2).I32(3).I32(4).I32(5).U8(0);
    expected.I32(2).U32(2).Str("m").U8(0).U32(0);
    // Head comes first and is unset, then neck with "n", then the four remaining attachments as
    // bare zero lengths.
    expected.U32(0).U32(2).Str("n").U8(0).U32(0).U32(0).U32(0).U32(0);
    expected.F32(1.0f).F32(1.0f).F32(2.0f).I32(2);
    const std::vector<uint8_t> bytes = Bytes(actor);
    EXPECT_EQ(bytes, expected.Bytes()) << TsHex(bytes);
    // The sum is 85 fixed bytes, 6 for the file name, 9 for the four texts, 6 + 4 for the two
    // model names and 2 for the neck, 112 in all.
    EXPECT_EQ(actor.GetStreamSize(), bytes.size());

    ActorFile copy;
    ReadBack(bytes, copy);
    // The copy's 0 comes from its constructor, as Read leaves the field alone.
    EXPECT_EQ(copy.mArmorLevel, 0) << "armour does not travel";
    EXPECT_EQ(copy.mModelNames.GetCount(), 2);
    // Writing the copy again also shows that unset and empty strings stay distinct through a round
    // trip.
    EXPECT_EQ(Bytes(copy), bytes);
}

TEST_F(ActorFileTest, TheStreamSizeHoldsWithNoAndWithFourModelNames) {
    for (int32_t count : {0, 4}) {
        ActorFile actor;
        for (int32_t i = 0; i < count; ++i) {
            actor.mModelNames.Add(KvString("lod.kvm"));
        }
        EXPECT_EQ(actor.GetStreamSize(), Bytes(actor).size()) << count;
        // The 1 * 4 is the closing zero of the four empty texts; the unset file name adds nothing.
        // That gives 89 bytes without models and 89 + 48 = 137 with four.
        EXPECT_EQ(actor.GetStreamSize(), 85u + 1u * 4u + (count ? 4u * (4u + 8u) : 0u)) << count;
    }
}

TEST_F(ActorFileTest, AModelCountPastWhatAFileHoldsOrTheBytesLeftFailsTheRead) {
    ActorFile actor;
    actor.mModelNames.Add(KvString("m"));
    std::vector<uint8_t> bytes = Bytes(actor);
    // The count sits after the version, the unset file name, four empty strings of 5 bytes
    // each, the skills and the reserved byte.
    const size_t countAt = 4 + 4 + 4 * 5 + 16 + 1;
    // Confirms that the offset, 45, really hits the low byte of the count before it is patched.
    ASSERT_EQ(bytes[countAt], 1);
    for (uint8_t bad : {uint8_t{5}, uint8_t{0xFF}}) {
        bytes[countAt] = bad;
        // For 5 the count is just one above the limit. For 0xFF the top byte is set as well, which
        // makes the count negative and takes the other branch of the check in Read.
        bytes[countAt + 3] = bad == 0xFF ? 0xFF : 0;
        ActorFile copy;
        KvBinaryReader in(bytes.data(), bytes.size(), "peer 2");
        copy.Read(in);
        EXPECT_TRUE(in.Failed()) << int(bad);
    }
    // Cuts the 95-byte stream at each length from 0 to 94. The full length is left out because
    // that read succeeds.
    for (size_t n = 0; n < Bytes(actor).size(); ++n) {
        // Built again from the actor, as bytes still carries the patched count.
        const std::vector<uint8_t> whole = Bytes(actor);
        ActorFile copy;
        KvBinaryReader in(whole.data(), n, "short");
        copy.Read(in);
        EXPECT_TRUE(in.Failed()) << n;
    }
}

TEST_F(ActorFileTest, LocaliseNameReplacesOnlyAnAtNameOnceTheStringsAreUp) {
    ActorFile actor;
    actor.mActorName = "@ACTOR_VALE";
    // With no manager GetStrMgr returns null, and the key must stay in place so that a later call
    // can still resolve it.
    DestroyStrMgr();
    actor.LocaliseName();
    EXPECT_EQ(ActorStr(actor.mActorName), "@ACTOR_VALE") << "no string manager";

    CreateStrMgr();
    mDir.Write("strings.txt", "@ACTOR_VALE Vale\n");
    ASSERT_TRUE(GetStrMgr()->LoadText(mDir.File("strings.txt").c_str()));
    if (!GetStrMgr()->IsInitialized()) {
        GetStrMgr()->Initialize();
    }
    ASSERT_TRUE(GetStrMgr()->IsInitialized());
    // The "@" is part of the key in the string file, matching the lookup with the whole name.
    ASSERT_TRUE(GetStrMgr()->HasKey("@ACTOR_VALE"));
    actor.LocaliseName();
    EXPECT_EQ(ActorStr(actor.mActorName), "Vale");

    // The manager is up now, so only the missing "@" keeps this name as it is.
    actor.mActorName = "Private Cole";
    actor.LocaliseName();
    EXPECT_EQ(ActorStr(actor.mActorName), "Private Cole");
    // The manager is shared and not owned by the actor, so it is taken down here and later tests
    // don't inherit these strings.
    DestroyStrMgr();
}
