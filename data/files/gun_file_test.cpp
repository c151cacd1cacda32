/*
 * Checks how a gun passes through its two forms, XML text and binary record, and which input it
 * refuses. The XML cases load a body through LoadGun, or fill a gun by hand and save it, and look
 * at the fields, the log or the saved text. The stream cases turn a hand-filled gun into bytes and
 * read those, whole, damaged or cut short, into a fresh gun. A gun with no fire option or with a
 * zero divisor does not load, so a load meant to succeed needs a nonzero weight, magazine capacity
 * and rate of fire.
 */
#include "data/files/gun_file.h"

#include <gtest/gtest.h>

#include "testsupport/data/data_file_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"

namespace {

// The least a gun file needs to load.
std::string GunBody(const std::string& extra) {
    // Without any one of these three the gun is refused: the weight or capacity would stay zero,
    // or the option list empty. The extra text comes last, so a Selective element in it replaces
    // the option given here.
    return "\t<Weight>3</Weight>\n"
           "\t<MagazineCapacity>30</MagazineCapacity>\n"
           "\t<Selective>\n"
           "\t\t<SelectiveOption RateOfFire = \"600\" RoundsPerPull = \"1\"/>\n"
           "\t</Selective>\n" +
           extra;
}

} // namespace

class GunFileTest : public DataFileTest {
protected:
    // The file name is fixed because the log checks build their expected text from the path of
    // g.gun.
    bool LoadGun(GunFile& gun, const std::string& body) {
        return LoadText(gun, Document("GunFile", body), "g.gun");
    }
};

// The gun sees three Selective elements in a row: the one from GunBody, one with an unknown child
// and two options, and an empty one. The unknown child and the unknown attribute Odd are passed
// over without failing the load.
TEST_F(GunFileTest, SelectiveOptionsTakeTheirAttributes) {
    GunFile gun;
    ASSERT_TRUE(LoadGun(gun, GunBody("\t<Selective>\n"
                                     "\t\t<Other/>\n"
                                     "\t\t<SelectiveOption RateOfFire = \"700\" RoundsPerPull = \"3\" "
                                     "StartSound = \"Burst.WAV\"/>\n"
                                     "\t\t<SelectiveOption RateOfFire = \"900\" IsFullAuto = \"0\" "
                                     "StartSound = \"a.wav\" EndSound = \"B.wav\" Odd = \"1\"/>\n"
                                     "\t</Selective>\n"
                                     "\t<Selective/>\n")));
    // The second element replaced the first one's option; the empty third left them alone.
    ASSERT_EQ(gun.mSelectiveOptions.GetCount(), 2);
    const SelectiveOption& burst = gun.mSelectiveOptions[0];
    EXPECT_EQ(burst.mRateOfFire, 700);
    EXPECT_EQ(burst.mRoundsPerPull, 3);
    EXPECT_EQ(burst.mFullAuto, 0);
    // A KvFileName holds its text in lower case, so Burst.WAV comes back as burst.wav.
    EXPECT_STREQ(burst.mStartSound.Chars(), "burst.wav");
    const SelectiveOption& automatic = gun.mSelectiveOptions[1];
    // The attribute was given as "0", yet the option is full auto: its presence counts, not its
    // value.
    EXPECT_EQ(automatic.mFullAuto, 1);
    EXPECT_STREQ(automatic.mEndSound.Chars(), "b.wav");
}

// The 0.5 is skipped without using up a place, so 2, 4 and 8 fill the three levels and 16 finds
// none left.
TEST_F(GunFileTest, ZoomLevelsSkipValuesBelowOneAndPastTheThird) {
    GunFile gun;
    ASSERT_TRUE(LoadGun(gun, GunBody("\t<WeaponMotionType>1</WeaponMotionType>\n"
                                     "\t<ZoomSettings>\n\t\t<Zoom>0.5</Zoom>\n\t\t<Zoom>2.0</Zoom>\n"
                                     "\t\t<Zoom>4.0</Zoom>\n\t\t<Zoom>8.0</Zoom>\n\t\t<Zoom>16.0</Zoom>\n"
                                     "\t</ZoomSettings>\n")));
    EXPECT_EQ(gun.mZoomLevels[0], 2.0f);
    EXPECT_EQ(gun.mZoomLevels[1], 4.0f);
    EXPECT_EQ(gun.mZoomLevels[2], 8.0f);
    // Motion type 1 gives a zoom level count of 2, so the third level, 8, is held in memory but
    // left out of the saved text. The closing tag in the searched text makes sure that nothing
    // follows the second level.
    const std::string saved = SaveText(gun);
    EXPECT_NE(saved.find("\t<ZoomSettings>\n\t\t<Zoom>2</Zoom>\n\t\t<Zoom>4</Zoom>\n\t</ZoomSettings>\n"),
              std::string::npos)
        << saved;
}

// A number is parsed first and then narrowed to its field: 70000 - 65536 = 4464 for the 16-bit
// capacity. The flags are read as integers too, so 2 is stored as 1, while the word TRUE counts as
// 0.
TEST_F(GunFileTest, NumbersAreCutToTheirFieldsAndFlagsAreIntegers) {
    GunFile gun;
    ASSERT_TRUE(LoadGun(gun, "\t<Weight>3</Weight>\n"
                             "\t<MagazineCapacity>70000</MagazineCapacity>\n"
                             "\t<Selective><SelectiveOption RateOfFire = \"600\"/></Selective>\n"
                             "\t<Silenced>2</Silenced>\n"
                             "\t<ForwardGrip>TRUE</ForwardGrip>\n"
                             "\t<WalkCrouchAccuracy>0.25</WalkCrouchAccuracy>\n"
                             "\t<TurnBandMultiplier4>9</TurnBandMultiplier4>\n"));
    EXPECT_EQ(gun.mMagazineCapacity, 4464);
    EXPECT_EQ(gun.mSilenced, 1);
    EXPECT_EQ(gun.mForwardGrip, 0);
    EXPECT_EQ(gun.mAccuracy[GunFile::kGaitWalk][GunFile::kPostureCrouch], 0.25f);
    // Element names count the turn bands from 1 and the array counts from 0, so
    // TurnBandMultiplier4 lands at index 3.
    EXPECT_EQ(gun.mTurnBandMultipliers[3], 9.0f);
}

// Covers three ways to end up with no option: no Selective element, an empty one, and one whose
// only child is unknown. The weight and capacity are nonzero, so the refusal cannot come from the
// zero-divisor check.
TEST_F(GunFileTest, AGunWithoutSelectorSettingsIsRefused) {
    for (const char* selective : {"", "\t<Selective/>\n", "\t<Selective><Other/></Selective>\n"}) {
        GunFile gun;
        // The log gathers text across the loop; without this the exact comparison below would also
        // see the lines of earlier rounds.
        mLog.Clear();
        EXPECT_FALSE(
            LoadGun(gun, std::string("\t<Weight>3</Weight>\n\t<MagazineCapacity>5</MagazineCapacity>\n") +
                             selective));
        EXPECT_EQ(mLog.Text(), "GunFile: file " + LoggedPath("g.gun") + " has no selector settings\n");
    }
}

TEST_F(GunFileTest, AZeroDivisorRefusesTheGunAndNamesTheField) {
    struct ZeroCase {
        const char* mBody;
        const char* mField;
    };
    // Each body has a single zero divisor, so there is no doubt which name must be reported. The
    // first has a good option followed by one without a RateOfFire, which shows that a later
    // option is checked too. In the second, 65536 narrows to 0 in 16 bits, and in the third, abc
    // reads as 0.
    const ZeroCase cases[] = {
        {"\t<Weight>3</Weight>\n\t<MagazineCapacity>5</MagazineCapacity>\n"
         "\t<Selective><SelectiveOption RateOfFire = \"600\"/><SelectiveOption/></Selective>\n",
         "RateOfFire"},
        {"\t<Weight>3</Weight>\n\t<MagazineCapacity>65536</MagazineCapacity>\n"
         "\t<Selective><SelectiveOption RateOfFire = \"600\"/></Selective>\n",
         "MagazineCapacity"},
        {"\t<Weight>abc</Weight>\n\t<MagazineCapacity>5</MagazineCapacity>\n"
         "\t<Selective><SelectiveOption RateOfFire = \"600\"/></Selective>\n",
         "Weight"},
    };
    for (const ZeroCase& c : cases) {
        GunFile gun;
        mLog.Clear();
        EXPECT_FALSE(LoadGun(gun, c.mBody));
        EXPECT_EQ(mLog.Text(), "GunFile: file " + LoggedPath("g.gun") + " has a zero " + c.mField + "\n");
    }
}

// Pins the whole saved text, so adding, moving or reformatting an element means changing the
// expected text as well. The three options stand for single fire, full auto and a zero rate.
TEST_F(GunFileTest, TheWriterFollowsItsOrderAndItsConditions) {
    GunFile gun;
    gun.mModelFileName = KvFileName("m.kvm");
    gun.mNameToken = "N";
    gun.mWeight = 1.5f;
    gun.mMagazineCapacity = 30;
    gun.mMagazineWeight = 0.25f;
    // With type 4, two zoom levels are written and the projectile file name appears; the second
    // save below uses type 2 for contrast.
    gun.mWeaponMotionType = 4;
    gun.mHasUnderbarrelWeapon = 1;
    gun.mUnderbarrelWeaponName = KvFileName("ub.gun");
    gun.mProjectileFileName = KvFileName("p.prj");
    // Does not show up in the expected text, since the XML writer leaves the icon index out.
    gun.mIconIndex = 7;
    SelectiveOption single;
    single.mRateOfFire = 600;
    single.mRoundsPerPull = 1;
    single.mStartSound = KvFileName("s.wav");
    // The expected text has no EndSound for this option, because it is not full auto.
    single.mEndSound = KvFileName("never.wav");
    SelectiveOption automatic;
    automatic.mRateOfFire = 800;
    automatic.mFullAuto = 1;
    automatic.mStartSound = KvFileName("a.wav");
    SelectiveOption safe;
    // Lost on saving: this option, with its zero rate, is written as RateOfFire alone.
    safe.mRoundsPerPull = 4;
    gun.mSelectiveOptions.Add(single);
    gun.mSelectiveOptions.Add(automatic);
    gun.mSelectiveOptions.Add(safe);

    // Two number formats are mixed here. The version, weight and maximum range carry six decimals,
    // as in 1.500000, while the other floats use a short form, as in 0.25 or 100000. An empty
    // string gives an element that closes itself, but the full-auto option still writes its empty
    // EndSound attribute.
    const std::string expected =
        Document("GunFile",
                 "\t<VersionNumber>1.500000</VersionNumber>\n"
                 "\t<ModelFileName>m.kvm</ModelFileName>\n"
                 "\t<NameToken>N</NameToken>\n"
                 "\t<Weight>1.500000</Weight>\n"
                 "\t<MagazineCapacity>30</MagazineCapacity>\n"
                 "\t<MagazineWeight>0.25</MagazineWeight>\n"
                 "\t<MaxRange>0.000000</MaxRange>\n"
                 "\t<VelocityCoefficient0>0</VelocityCoefficient0>\n"
                 "\t<VelocityCoefficient1>0</VelocityCoefficient1>\n"
                 "\t<VelocityCoefficient2>0</VelocityCoefficient2>\n"
                 "\t<KillCoefficient1>0</KillCoefficient1>\n"
                 "\t<KillCoefficient2>0</KillCoefficient2>\n"
                 "\t<ProjectileCount>1</ProjectileCount>\n"
                 "\t<ProjectileSpread>0</ProjectileSpread>\n"
                 "\t<ReticuleTextureName/>\n"
                 "\t<ReticulePipLeft>0</ReticulePipLeft>\n"
                 "\t<ReticulePipTop>0</ReticulePipTop>\n"
                 "\t<ReticulePipRight>0</ReticulePipRight>\n"
                 "\t<ReticulePipBottom>0</ReticulePipBottom>\n"
                 "\t<ReticuleBaseLeft>0</ReticuleBaseLeft>\n"
                 "\t<ReticuleBaseTop>0</ReticuleBaseTop>\n"
                 "\t<ReticuleBaseRight>0</ReticuleBaseRight>\n"
                 "\t<ReticuleBaseBottom>0</ReticuleBaseBottom>\n"
                 "\t<ReticulePipBaseOffset>0</ReticulePipBaseOffset>\n"
                 "\t<ReticulePipMaxOffset>0</ReticulePipMaxOffset>\n"
                 "\t<Selective>\n"
                 "\t\t<SelectiveOption RateOfFire = \"600\" RoundsPerPull = \"1\" StartSound = \"s.wav\"/>\n"
                 "\t\t<SelectiveOption RateOfFire = \"800\" IsFullAuto = \"1\" StartSound = \"a.wav\" "
                 "EndSound = \"\"/>\n"
                 "\t\t<SelectiveOption RateOfFire = \"0\"/>\n"
                 "\t</Selective>\n"
                 "\t<Recoil>1</Recoil>\n"
                 "\t<RunStandAccuracy>1</RunStandAccuracy>\n"
                 "\t<RunCrouchAccuracy>1</RunCrouchAccuracy>\n"
                 "\t<RunProneAccuracy>1</RunProneAccuracy>\n"
                 "\t<WalkStandAccuracy>1</WalkStandAccuracy>\n"
                 "\t<WalkCrouchAccuracy>1</WalkCrouchAccuracy>\n"
                 "\t<WalkProneAccuracy>1</WalkProneAccuracy>\n"
                 "\t<ShuffleStandAccuracy>1</ShuffleStandAccuracy>\n"
                 "\t<ShuffleCrouchAccuracy>1</ShuffleCrouchAccuracy>\n"
                 "\t<ShuffleProneAccuracy>1</ShuffleProneAccuracy>\n"
                 "\t<StationaryStandAccuracy>1</StationaryStandAccuracy>\n"
                 "\t<StationaryCrouchAccuracy>1</StationaryCrouchAccuracy>\n"
                 "\t<StationaryProneAccuracy>1</StationaryProneAccuracy>\n"
                 "\t<TurnBandVelocity1>1</TurnBandVelocity1>\n"
                 "\t<TurnBandMultiplier1>1</TurnBandMultiplier1>\n"
                 "\t<TurnBandVelocity2>2</TurnBandVelocity2>\n"
                 "\t<TurnBandMultiplier2>2</TurnBandMultiplier2>\n"
                 "\t<TurnBandVelocity3>3</TurnBandVelocity3>\n"
                 "\t<TurnBandMultiplier3>3</TurnBandMultiplier3>\n"
                 "\t<TurnBandVelocity4>4</TurnBandVelocity4>\n"
                 "\t<TurnBandMultiplier4>4</TurnBandMultiplier4>\n"
                 "\t<TurnBandVelocity5>100000</TurnBandVelocity5>\n"
                 "\t<TurnBandMultiplier5>5</TurnBandMultiplier5>\n"
                 "\t<StabilizationTime>1</StabilizationTime>\n"
                 "\t<WeaponMotionType>4</WeaponMotionType>\n"
                 "\t<HasUnderbarrelWeapon>1</HasUnderbarrelWeapon>\n"
                 "\t<ForwardGrip>0</ForwardGrip>\n"
                 "\t<UnderbarrelWeaponName>ub.gun</UnderbarrelWeaponName>\n"
                 "\t<Silenced>0</Silenced>\n"
                 "\t<ZoomSettings>\n\t\t<Zoom>1</Zoom>\n\t\t<Zoom>1</Zoom>\n\t</ZoomSettings>\n"
                 "\t<ProjectileFileName>p.prj</ProjectileFileName>\n"
                 "\t<MuzzleFlashScale>1</MuzzleFlashScale>\n"
                 "\t<TracerFrequency>0</TracerFrequency>\n"
                 "\t<DescriptionToken/>\n");
    EXPECT_EQ(SaveText(gun), expected);

    // Both names are still set on the gun, so their absence from the second save comes from these
    // two values. Type 2 also raises the zoom level count to 3.
    gun.mWeaponMotionType = 2;
    gun.mHasUnderbarrelWeapon = 0;
    const std::string other = SaveText(gun);
    EXPECT_EQ(other.find("ProjectileFileName"), std::string::npos);
    EXPECT_EQ(other.find("UnderbarrelWeaponName"), std::string::npos);
    EXPECT_NE(other.find("\t\t<Zoom>1</Zoom>\n\t\t<Zoom>1</Zoom>\n\t\t<Zoom>1</Zoom>\n"), std::string::npos);
}

// Loads twice into one object. The second body mentions neither the turn bands nor the texture, so
// the values found afterwards can only be those of the first load.
TEST_F(GunFileTest, ResetKeepsTheTurnBandsAndTheReticuleTexture) {
    GunFile gun;
    ASSERT_TRUE(LoadGun(gun, GunBody("\t<TurnBandVelocity3>9</TurnBandVelocity3>\n"
                                     "\t<ReticuleTextureName>R.kvb</ReticuleTextureName>\n"
                                     "\t<NameToken>first</NameToken>\n")));
    ASSERT_TRUE(LoadGun(gun, GunBody("")));
    EXPECT_EQ(gun.mTurnBandVelocities[2], 9.0f);
    // The capital R survives because the texture name is a KvString and not a KvFileName.
    EXPECT_STREQ(gun.mReticuleTextureName.Chars(), "R.kvb");
    // The reset clears the name token, and the second body has none to put in its place.
    EXPECT_FALSE(gun.mNameToken.IsAllocated());
    EXPECT_EQ(gun.mSelectiveOptions.GetCount(), 1);
}

// Pins the byte layout, with distinct values in most fields so that two swapped fields change the
// bytes. The rate, capacity and weight must be nonzero for another reason: the record is read back
// at the end, and a zero in one of them would be refused.
TEST_F(GunFileTest, TheBinaryFormIsPinned) {
    GunFile gun;
    gun.mVersionNumber = 1.25f;
    gun.mFileName = KvFileName("g.gun");
    SelectiveOption option;
    // The two bytes differ, so a change of byte order would show.
    option.mRateOfFire = 0x0102;
    option.mRoundsPerPull = 3;
    option.mFullAuto = 1;
    option.mStartSound = KvFileName("s");
    gun.mSelectiveOptions.Add(option);
    gun.mModelFileName = KvFileName("mo");
    gun.mMagazineCapacity = 30;
    gun.mMaxRange = 2.0f;
    for (int i = 0; i < 3; ++i) {
        gun.mVelocityCoefficients[i] = 10.0f + static_cast<float>(i);
    }
    gun.mKillCoefficients[0] = 20.0f;
    gun.mKillCoefficients[1] = 21.0f;
    gun.mProjectileCount = 8;
    gun.mProjectileSpread = 3.0f;
    gun.mZoomLevels[2] = 4.0f;
    gun.mRecoil = 5.0f;
    gun.mAccuracy[GunFile::kGaitRun][GunFile::kPostureProne] = 6.0f;
    gun.mAccuracy[GunFile::kGaitStationary][GunFile::kPostureStand] = 7.0f;
    gun.mStabilizationTime = 8.0f;
    gun.mWeaponMotionType = 4;
    gun.mIconIndex = 9;
    gun.mWeight = 3.5f;
    gun.mMagazineWeight = 0.5f;
    gun.mProjectileFileName = KvFileName("p");
    gun.mSilenced = 1;
    gun.mForwardGrip = 1;
    gun.mMuzzleFlashScale = 2.5f;
    gun.mTracerFrequency = 4;
    gun.mReticuleTextureName = "t";
    for (int i = 0; i < 4; ++i) {
        gun.mReticuleBase[i] = 30.0f + static_cast<float>(i);
        gun.mReticulePip[i] = 40.0f + static_cast<float>(i);
    }
    gun.mReticulePipMaxOffset = 50.0f;
    gun.mReticulePipBaseOffset = 51.0f;
    gun.mDescriptionToken = "d";
    // Set to prove that it is not written: nothing in the expected bytes holds 77, and the copy at
    // the end keeps its default of 1.
    gun.mTurnBandVelocities[0] = 77.0f;

    TsBytes expected;
    // A string is written as its length with the ending zero counted, then its characters and that
    // zero, so g.gun gives 6. An empty string is a length of 0 with nothing after it.
    expected.F32(1.25f).U32(6).Str("g.gun").U8(0);
    // The option count comes first, then for each option the rate, the rounds, the full-auto flag
    // and the two sound names. The end sound is empty here, hence the closing 0.
    expected.I32(1).U16(0x0102).U16(3).U8(1).U32(2).Str("s").U8(0).U32(0);
    expected.U32(3).Str("mo").U8(0).U32(0);
    // The 16-bit zero between the capacity and the range has to stay in the record, or everything
    // after it would shift by two bytes.
    expected.U16(30).U16(0).F32(2.0f);
    expected.F32(10.0f).F32(11.0f).F32(12.0f).F32(20.0f).F32(21.0f);
    // Three zoom levels are written although motion type 4 counts just two, so the record's size
    // does not depend on the motion type.
    expected.U16(8).F32(3.0f).F32(1.0f).F32(1.0f).F32(4.0f).F32(5.0f);
    // Accuracy goes gait by gait with the postures inside, so the 6 for run prone is the third
    // value. The six ones from the loop are walk and shuffle, and the 7 opens the stationary row.
    expected.F32(1.0f).F32(1.0f).F32(6.0f);
    for (int i = 0; i < 6; ++i) {
        expected.F32(1.0f);
    }
    expected.F32(7.0f).F32(1.0f).F32(1.0f);
    expected.F32(8.0f).I32(4).I32(9).F32(3.5f).F32(0.5f);
    expected.U32(2).Str("p").U8(0);
    // The silenced, underbarrel and forward grip flags take one byte each; the empty underbarrel
    // weapon name follows them.
    expected.U8(1).U8(0).U8(1).U32(0);
    expected.F32(2.5f).I32(4);
    expected.U32(2).Str("t").U8(0);
    expected.F32(30.0f).F32(31.0f).F32(32.0f).F32(33.0f).F32(40.0f).F32(41.0f).F32(42.0f).F32(43.0f);
    expected.F32(50.0f).F32(51.0f);
    expected.U32(2).Str("d").U8(0);

    const std::vector<uint8_t> bytes = Bytes(gun);
    EXPECT_EQ(bytes, expected.Bytes()) << TsHex(bytes);
    // 205, 13 for the option, and the capacities 6 + 2 + 0 + 3 + 0 + 2 + 0 + 2 + 2.
    EXPECT_EQ(gun.GetStreamSize(), 205u + 13u + 17u);
    // GetStreamSize adds up the size apart from the writer, so a new field has to be added to
    // both. Here both give 235.
    EXPECT_EQ(gun.GetStreamSize(), bytes.size());

    // The turn bands do not travel: a record read keeps its own.
    GunFile copy;
    ReadBack(bytes, copy);
    // Writing the copy again compares every streamed field at once.
    EXPECT_EQ(Bytes(copy), bytes);
    EXPECT_EQ(copy.mTurnBandVelocities[0], 1.0f);
}

// Overwrites the option count of a good record and checks that the read fails with no option
// stored. The gun has a nonzero weight, capacity and rate, so the record is valid until it is
// damaged.
TEST_F(GunFileTest, ADamagedStreamSizesNothingFromItsCounts) {
    GunFile gun;
    gun.mWeight = 1.0f;
    gun.mMagazineCapacity = 1;
    SelectiveOption option;
    option.mRateOfFire = 1;
    gun.mSelectiveOptions.Add(option);
    const std::vector<uint8_t> good = Bytes(gun);

    struct Damage {
        const char* mWhat;
        int32_t mOptionCount;
    };
    // An option takes at least 13 bytes, so 1000 of them need 13000, far more than the record has.
    // 256 is one more than kMaxSelectiveOptions.
    for (const Damage& d : {Damage{"negative count", -1}, Damage{"count past the bytes left", 1000},
                            Damage{"count past the cap", 256}}) {
        std::vector<uint8_t> bytes = good;
        const TsBytes count = TsBytes().I32(d.mOptionCount);
        // The count sits at offset 8, behind 4 bytes of version and the 4-byte length of the empty
        // file name.
        std::copy(count.Bytes().begin(), count.Bytes().end(), bytes.begin() + 8);
        // Adds the 256 * 13 = 3328 bytes that so many options with empty names would take. Enough
        // bytes are then left, and the count can be refused for nothing but the cap.
        if (d.mOptionCount == 256) {
            bytes.resize(bytes.size() + 256 * 13, 0);
        }
        GunFile copy;
        KvBinaryReader in(bytes.data(), bytes.size(), "peer 3");
        copy.Read(in);
        EXPECT_TRUE(in.Failed()) << d.mWhat;
        EXPECT_EQ(copy.mSelectiveOptions.GetCount(), 0) << d.mWhat;
    }

    // Every shorter stream fails without reading past its end.
    for (size_t n = 0; n < good.size(); ++n) {
        GunFile copy;
        KvBinaryReader in(good.data(), n, "short");
        copy.Read(in);
        EXPECT_TRUE(in.Failed()) << n;
    }
}

// The record is complete and well formed; what makes the read fail is the magazine capacity left
// at 0. Weight and rate are set, so the capacity is the one zero to report.
TEST_F(GunFileTest, AStreamedGunWithAZeroDivisorIsRefused) {
    GunFile gun;
    gun.mFileName = KvFileName("g.gun");
    gun.mWeight = 1.0f;
    SelectiveOption option;
    option.mRateOfFire = 600;
    gun.mSelectiveOptions.Add(option);
    const std::vector<uint8_t> bytes = Bytes(gun);
    GunFile copy;
    KvBinaryReader in(bytes.data(), bytes.size(), "peer 2");
    copy.Read(in);
    EXPECT_TRUE(in.Failed());
    // A streamed gun is reported as a record with its own file name and the name of the stream's
    // source, where a gun loaded from XML is reported as a file with its path.
    EXPECT_TRUE(mLog.Contains("GunFile: record g.gun from peer 2 has a zero MagazineCapacity"))
        << mLog.Text();
}

TEST_F(GunFileTest, OptionsPastWhatAGunHoldsAreDroppedWithALine) {
    std::string options;
    for (int i = 0; i < GunFile::kMaxSelectiveOptions + 2; ++i) {
        // The rates run from 1 to 257, so every option can be told apart and the last one kept
        // shows which end was cut.
        options += "<SelectiveOption RateOfFire = \"" + std::to_string(i + 1) + "\"/>";
    }
    GunFile gun;
    ASSERT_TRUE(LoadGun(gun, "\t<Weight>3</Weight>\n\t<MagazineCapacity>5</MagazineCapacity>\n\t<Selective>" +
                                 options + "</Selective>\n"));
    // The first 255 options stay, the last of them at index 254 with a rate of 255, and those with
    // rates 256 and 257 are dropped. The load still succeeds, and the two drops share one log
    // line.
    ASSERT_EQ(gun.mSelectiveOptions.GetCount(), GunFile::kMaxSelectiveOptions);
    EXPECT_EQ(gun.mSelectiveOptions[GunFile::kMaxSelectiveOptions - 1].mRateOfFire,
              GunFile::kMaxSelectiveOptions);
    EXPECT_EQ(mLog.Text(), "GunFile: file " + LoggedPath("g.gun") +
                               " has more than 255 selector settings in one element; the rest are ignored\n");
}
