/*
 * Checks the projectile's XML reading and writing, its refusal of zero divisors and the exact
 * bytes of its binary record. The explosion is tested partly through a projectile, since its
 * elements sit directly under the projectile's root, and partly alone for its 150-byte record. The
 * projectile's own byte test then takes the explosion's bytes as given. Tests that expect a load
 * to succeed must supply a non-zero weight.
 */
#include "data/files/projectile_file.h"

#include <gtest/gtest.h>

#include "foundation/xml/xml_document.h"
#include "testsupport/data/data_file_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"

class ProjectileFileTest : public DataFileTest {
protected:
    // Adds a weight of 0.01, since a projectile without one fails to load whatever the body says.
    bool LoadProjectile(ProjectileFile& p, const std::string& body) {
        return LoadText(p, Document("ProjectileFile", "\t<Weight>0.01</Weight>\n" + body), "p.prj");
    }
};

TEST_F(ProjectileFileTest, ExplosionElementsUnderTheRootFillTheExplosion) {
    ProjectileFile p;
    ASSERT_TRUE(LoadProjectile(
        p, "\t<BlastRadius>3</BlastRadius>\n"
           "\t<BackBlastRadius> 2.5 </BackBlastRadius>\n"
           "\t<IsDirectional>1</IsDirectional>\n"
           "\t<IsStunOnly>TRUE</IsStunOnly>\n"
           "\t<FrontZone>\n\t\t<ZoneLength>7</ZoneLength>\n\t\t<Other>1</Other>\n\t</FrontZone>\n"
           "\t<DetonateOnImpact>TRUE</DetonateOnImpact>\n"
           "\t<IconNdx>12</IconNdx>\n"));
    const ExplosionData& e = p.mExplosion;
    EXPECT_EQ(e.mBlastRadius, 3.0f);
    // The squares are worked out while reading: 3 gives 9 and 2.5 gives 6.25. The spaces around
    // 2.5 do no harm.
    EXPECT_EQ(e.mBlastRadiusSquared, 9.0f);
    EXPECT_EQ(e.mBackBlastRadiusSquared, 6.25f);
    // IsDirectional takes the word TRUE, so its 1 reads as 0. DetonateOnImpact is the reverse and
    // takes a number, so its TRUE reads as 0 further down.
    EXPECT_EQ(e.mDirectional, 0);
    EXPECT_EQ(e.mStunOnly, 1);
    EXPECT_EQ(e.mFrontZone.mLength, 7.0f);
    // The zone gave only its length, so its other sizes keep their default of 0.5.
    EXPECT_EQ(e.mFrontZone.mNearHalfHeight, 0.5f);
    EXPECT_EQ(e.mFrontZone.mFarHalfWidth, 0.5f);
    EXPECT_EQ(p.mDetonateOnImpact, 0);
    EXPECT_EQ(p.mIconIndex, 12);
    EXPECT_EQ(p.mInitialVelocity, 20.0f);
    EXPECT_EQ(p.mVersionNumber, 2.1f);
}

TEST_F(ProjectileFileTest, CoefficientColumnsFollowTheirIndex) {
    ProjectileFile p;
    // An index applies to the values after it, and a value before any index goes to column 0. So
    // V0 lands in column 0, K2 in column 2 and V2 in column 3. Indices 4 and -1 lie outside the
    // four columns, so 99 and 98 must be dropped.
    ASSERT_TRUE(LoadProjectile(p, "\t<IsDirectional>TRUE</IsDirectional>\n"
                                  "\t<CombatCoefficient>\n"
                                  "\t\t<CombatCoefficientV0>1</CombatCoefficientV0>\n"
                                  "\t\t<CombatCoefficientIndex>2</CombatCoefficientIndex>\n"
                                  "\t\t<CombatCoefficientK2>5</CombatCoefficientK2>\n"
                                  "\t</CombatCoefficient>\n"
                                  "\t<CombatCoefficient>\n"
                                  "\t\t<CombatCoefficientIndex>3</CombatCoefficientIndex>\n"
                                  "\t\t<CombatCoefficientV2>6</CombatCoefficientV2>\n"
                                  "\t\t<CombatCoefficientIndex>4</CombatCoefficientIndex>\n"
                                  "\t\t<CombatCoefficientV1>99</CombatCoefficientV1>\n"
                                  "\t\t<CombatCoefficientIndex>-1</CombatCoefficientIndex>\n"
                                  "\t\t<CombatCoefficientV1>98</CombatCoefficientV1>\n"
                                  "\t</CombatCoefficient>\n"));
    const auto& table = p.mExplosion.mCombatCoefficients;
    EXPECT_EQ(table[0][ExplosionData::kRowV0], 1.0f);
    EXPECT_EQ(table[2][ExplosionData::kRowK2], 5.0f);
    EXPECT_EQ(table[3][ExplosionData::kRowV2], 6.0f);
    // Out-of-table indices store nothing anywhere.
    for (const auto& column : table) {
        EXPECT_EQ(column[ExplosionData::kRowV1], 0.0f);
    }
}

TEST_F(ProjectileFileTest, ANonDirectionalExplosionWritesOnlyColumnZero) {
    ProjectileFile p;
    // Without a weight the reload would be refused. The explosion is left non-directional, so the
    // 4 put into column 2 is not saved and comes back as 0.
    p.mWeight = 0.5f;
    p.mExplosion.mCombatCoefficients[2][ExplosionData::kRowV0] = 4.0f;
    ProjectileFile reloaded;
    ASSERT_TRUE(LoadText(reloaded, SaveText(p), "again.prj"));
    EXPECT_EQ(reloaded.mExplosion.mCombatCoefficients[2][ExplosionData::kRowV0], 0.0f);
}

TEST_F(ProjectileFileTest, TheWriterUsesShortNumbersAndIntegerFlags) {
    ProjectileFile p;
    p.mType = 2;
    p.mNameToken = "N";
    p.mModelFileName = KvFileName("M.kvm");
    p.mWeight = 0.23f;
    p.mDetonateOnImpact = 1;
    p.mIconIndex = 5;
    // Impact is set above, so without a radius the reload at the end would be refused. The square
    // is set by hand because assigning the radius does not update it.
    p.mExplosion.mBlastRadius = 8.0f;
    p.mExplosion.mBlastRadiusSquared = 64.0f;
    p.mExplosion.mDirectional = 1;
    const std::string saved = SaveText(p);
    // Projectile numbers are written short, as in 0.23 and 20, but explosion numbers have six
    // decimals. The flags differ too: 1 for DetonateOnImpact, TRUE or FALSE for the explosion.
    // M.kvm comes out in lower case.
    const std::string head = "<ProjectileFile>\n"
                             "\t<VersionNumber>2.1</VersionNumber>\n"
                             "\t<Type>2</Type>\n"
                             "\t<NameToken>N</NameToken>\n"
                             "\t<DescriptionToken/>\n"
                             "\t<ModelFileName>m.kvm</ModelFileName>\n"
                             "\t<Weight>0.23</Weight>\n"
                             "\t<AirResistanceConstant>0</AirResistanceConstant>\n"
                             "\t<DetonateOnImpact>1</DetonateOnImpact>\n"
                             "\t<DelayTime>0</DelayTime>\n"
                             "\t<InitialVelocity>20</InitialVelocity>\n"
                             "\t<ExplosionDataVersion>1</ExplosionDataVersion>\n"
                             "\t<VisualExplosionType>0</VisualExplosionType>\n"
                             "\t<IsDirectional>TRUE</IsDirectional>\n"
                             "\t<IsStunOnly>FALSE</IsStunOnly>\n"
                             "\t<DamageThroughWalls>0.000000</DamageThroughWalls>\n"
                             "\t<BlastRadius>8.000000</BlastRadius>\n"
                             "\t<BackBlastRadius>0.000000</BackBlastRadius>\n"
                             "\t<FrontZone>\n"
                             "\t\t<ZoneNearHalfHeight>0.500000</ZoneNearHalfHeight>\n"
                             "\t\t<ZoneNearHalfWidth>0.500000</ZoneNearHalfWidth>\n"
                             "\t\t<ZoneFarHalfHeight>0.500000</ZoneFarHalfHeight>\n"
                             "\t\t<ZoneFarHalfWidth>0.500000</ZoneFarHalfWidth>\n"
                             "\t\t<ZoneLength>1.000000</ZoneLength>\n"
                             "\t</FrontZone>\n";
    EXPECT_EQ(saved.substr(0, head.size()), head);
    EXPECT_EQ(saved.find("IconNdx"), std::string::npos);
    EXPECT_EQ(saved.find("BlastRadiusSquared"), std::string::npos);
    size_t columns = 0;
    for (size_t at = saved.find("<CombatCoefficientIndex>"); at != std::string::npos;
         at = saved.find("<CombatCoefficientIndex>", at + 1)) {
        // The tag is 24 characters long, so at + 24 is the first character after it, the column
        // number. One character is enough for columns 0 to 3.
        EXPECT_EQ(saved.substr(at + 24, 1), std::to_string(columns));
        ++columns;
    }
    EXPECT_EQ(columns, 4u);

    ProjectileFile reloaded;
    ASSERT_TRUE(LoadText(reloaded, saved, "again.prj"));
    // The icon index was 5 but is not written to XML, so the reload keeps the default.
    EXPECT_EQ(reloaded.mIconIndex, -1);
    EXPECT_EQ(reloaded.mWeight, 0.23f);
}

TEST_F(ProjectileFileTest, AZeroDivisorRefusesTheProjectile) {
    struct ZeroCase {
        const char* mBody;
        const char* mField;
    };
    // The first body has no Weight, so the default 0 is refused. The second detonates on impact
    // with the default radius of 0, and the third has a delay of 4 with a radius of 0 written out.
    const ZeroCase cases[] = {
        {"\t<InitialVelocity>900</InitialVelocity>\n", "Weight"},
        {"\t<Weight>0.2</Weight>\n\t<DetonateOnImpact>1</DetonateOnImpact>\n", "BlastRadius"},
        {"\t<Weight>0.2</Weight>\n\t<DelayTime>4</DelayTime>\n\t<BlastRadius>0</BlastRadius>\n",
         "BlastRadius"},
    };
    for (const ZeroCase& c : cases) {
        ProjectileFile p;
        mLog.Clear();
        EXPECT_FALSE(LoadText(p, Document("ProjectileFile", c.mBody), "z.prj"));
        EXPECT_EQ(mLog.Text(),
                  "ProjectileFile: file " + LoggedPath("z.prj") + " has a zero " + c.mField + "\n");
    }
    // A bullet neither detonates nor needs a radius.
    ProjectileFile bullet;
    EXPECT_TRUE(LoadText(bullet, Document("ProjectileFile", "\t<Weight>0.004</Weight>\n"), "b.prj"));
}

// The parts add up as 10 bytes of version, flags and type, 8 for the radius and its square, 20 for
// each of the two zones, 12 for the back blast and wall damage, and 80 for the 20 coefficients.
TEST(ExplosionDataTest, TheRecordIs150BytesWithItsFieldsAtTheirOffsets) {
    ExplosionData e;
    e.mVersion = 0x01020304;
    e.mDirectional = 1;
    e.mStunOnly = 1;
    e.mVisualType = 6;
    e.mBlastRadius = 3.0f;
    e.mBlastRadiusSquared = 9.0f;
    e.mFrontZone = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
    e.mBackZone = {6.0f, 7.0f, 8.0f, 9.0f, 10.0f};
    e.mBackBlastRadius = 2.0f;
    e.mBackBlastRadiusSquared = 4.0f;
    e.mDamageThroughWalls = 0.5f;
    for (int column = 0; column < ExplosionData::kColumnCount; ++column) {
        for (int row = 0; row < ExplosionData::kRowCount; ++row) {
            // Each cell gets its own value, such as 123 for column 2 and row 3, so swapped or
            // shifted cells show up in the bytes.
            e.mCombatCoefficients[column][row] = static_cast<float>(100 + column * 10 + row);
        }
    }
    KvBinaryWriter out;
    e.Write(out);
    ASSERT_EQ(out.Size(), 150u);
    EXPECT_EQ(e.GetStreamSize(), 150u);

    auto at = [&](size_t offset, const TsBytes& expected) {
        return std::vector<uint8_t>(out.Bytes().begin() + static_cast<std::ptrdiff_t>(offset),
                                    out.Bytes().begin() + static_cast<std::ptrdiff_t>(
                                                              offset + expected.Size())) == expected.Bytes();
    };
    EXPECT_TRUE(at(0, TsBytes().I32(0x01020304).U8(1).U8(1).I32(6)));
    EXPECT_TRUE(at(10, TsBytes().F32(3.0f).F32(9.0f)));
    EXPECT_TRUE(at(18, TsBytes().F32(1.0f).F32(2.0f).F32(3.0f).F32(4.0f).F32(5.0f)));
    EXPECT_TRUE(at(38, TsBytes().F32(6.0f).F32(7.0f).F32(8.0f).F32(9.0f).F32(10.0f)));
    EXPECT_TRUE(at(58, TsBytes().F32(2.0f).F32(4.0f).F32(0.5f)));
    // The record holds the five rows of column 0 first, then those of column 1, and so on.
    TsBytes table;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 5; ++row) {
            table.F32(static_cast<float>(100 + column * 10 + row));
        }
    }
    EXPECT_TRUE(at(70, table));

    ExplosionData copy;
    KvBinaryReader in(out.Data(), out.Size(), "test");
    copy.Read(in);
    EXPECT_TRUE(in.Ok() && in.AtEnd());
    KvBinaryWriter again;
    copy.Write(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());
}

TEST(ExplosionDataTest, ReadElementDeclinesWhatIsNotAnExplosionElement) {
    ExplosionData e;
    // ProjectileFile relies on this false to go on to its own remaining element.
    EXPECT_FALSE(e.ReadElement(nullptr));
    KvXMLDocument document("Weight");
    EXPECT_FALSE(e.ReadElement(document.GetRoot()));
}

TEST_F(ProjectileFileTest, TheBinaryFormIsPinned) {
    ProjectileFile p;
    p.mFileName = KvFileName("p.prj");
    p.mType = 3;
    p.mNameToken = "n";
    p.mModelFileName = KvFileName("m");
    p.mWeight = 0.5f;
    p.mAirResistanceConstant = 0.25f;
    p.mDelayTime = 4.0f;
    p.mDetonateOnImpact = 1;
    p.mInitialVelocity = 30.0f;
    p.mIconIndex = 7;
    // Impact is set, so with a radius of 0 reading the record back would fail the stream.
    p.mExplosion.mBlastRadius = 6.0f;

    KvBinaryWriter explosion;
    p.mExplosion.Write(explosion);
    TsBytes expected;
    // A string's length counts its ending zero, so p.prj has 6. The unset description is a length
    // of 0 with nothing after it.
    expected.F32(2.1f).U32(6).Str("p.prj").U8(0).I32(3).U32(2).Str("n").U8(0).U32(0).U32(2).Str("m").U8(0);
    expected.F32(0.5f).F32(0.25f).F32(4.0f).U8(1).F32(30.0f).I32(7);
    for (uint8_t b : explosion.Bytes()) {
        expected.U8(b);
    }
    const std::vector<uint8_t> bytes = Bytes(p);
    EXPECT_EQ(bytes, expected.Bytes()) << TsHex(bytes);
    // The 45 is the projectile's 37 fixed bytes plus 8 for the version and the file name's length.
    EXPECT_EQ(p.GetStreamSize(), 45u + 6u + 2u + 0u + 2u + 150u);
    EXPECT_EQ(p.GetStreamSize(), bytes.size());

    ProjectileFile copy;
    ReadBack(bytes, copy);
    EXPECT_EQ(Bytes(copy), bytes);
}
