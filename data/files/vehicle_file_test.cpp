/*
 * Checks VehicleFile through its XML form and its binary form. The XML tests cover how the weapon
 * count and the "Weapon" elements combine, that a second load keeps nothing of the first, and the
 * exact text that is saved. The binary test compares the stream byte by byte with a layout built
 * by hand, then damages the weapon count to see that it is refused. A change to the field order or
 * the defaults will show up here.
 */
#include "data/files/vehicle_file.h"

#include <gtest/gtest.h>

#include "testsupport/data/data_file_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"

class VehicleFileTest : public DataFileTest {
protected:
    bool LoadVehicle(VehicleFile& v, const std::string& body) {
        // The fixed name "v.vcl" is the one the log check below expects.
        return LoadText(v, Document("VehicleFile", body), "v.vcl");
    }
};

TEST_F(VehicleFileTest, WeaponCountSizesTheListAndWeaponsFillItInOrder) {
    struct CountCase {
        const char* mBody;
        int32_t mCount;
        int32_t mFirstType;
        const char* mFirstFile;
    };
    // A null mFirstFile means the first weapon was given no file name. The 2 expected as a type is
    // the default of VehicleWeaponEntry, seen where no "Weapon" filled the place.
    const CountCase cases[] = {
        {"\t<WeaponCount>2</WeaponCount>\n\t<Weapon WeaponType = \"5\" WeaponFilename = \"MG.gun\"/>\n"
         "\t<Weapon/>\n",
         2, 5, "MG.gun"},
        {"\t<WeaponCount>-3</WeaponCount>\n\t<Weapon WeaponType = \"5\"/>\n", 0, 0, nullptr},
        {"\t<WeaponCount>3</WeaponCount>\n\t<Weapon WeaponType = \"1\"/>\n", 3, 1, nullptr},
        // More "Weapon" elements than the count, or one before it, write nowhere.
        {"\t<Weapon WeaponType = \"8\"/>\n\t<WeaponCount>1</WeaponCount>\n\t<Weapon WeaponType = \"9\"/>\n",
         1, 2, nullptr},
        {"\t<WeaponCount>1000000000</WeaponCount>\n", VehicleFile::kMaxWeapons, 2, nullptr},
    };
    for (const CountCase& c : cases) {
        VehicleFile v;
        mLog.Clear();
        ASSERT_TRUE(LoadVehicle(v, c.mBody)) << c.mBody;
        // Compares two truths, so it also checks that the message is absent when the count was not
        // cut.
        EXPECT_EQ(mLog.Contains("VehicleFile: file " + LoggedPath("v.vcl") +
                                " has WeaponCount 1000000000; 255 are kept\n"),
                  c.mCount == VehicleFile::kMaxWeapons)
            << mLog.Text();
        ASSERT_EQ(v.mWeapons.GetCount(), c.mCount) << c.mBody;
        if (c.mCount > 0) {
            EXPECT_EQ(v.mWeapons[0].mWeaponType, c.mFirstType) << c.mBody;
            // EXPECT_STREQ treats two null pointers as equal, which is how an unset name passes.
            EXPECT_STREQ(v.mWeapons[0].mWeaponFilename.Chars(), c.mFirstFile) << c.mBody;
            // With one weapon the last entry is also the first. With more, no case fills the last
            // place with a type, so it must hold the default 2.
            EXPECT_EQ(v.mWeapons[c.mCount - 1].mWeaponType, c.mCount == 1 ? c.mFirstType : 2) << c.mBody;
        }
    }
}

TEST_F(VehicleFileTest, ASecondLoadStartsWithNoWeapons) {
    VehicleFile v;
    ASSERT_TRUE(LoadVehicle(
        v, "\t<WeaponCount>2</WeaponCount>\n\t<Weapon WeaponType = \"7\" WeaponFilename = \"a\"/>\n"
           "\t<Weapon WeaponType = \"7\" WeaponFilename = \"b\"/>\n"));
    // The second file gives one type and no names, so any "a", "b" or 7 still present would have
    // come from the first load's storage.
    ASSERT_TRUE(LoadVehicle(v, "\t<WeaponCount>2</WeaponCount>\n\t<Weapon WeaponType = \"3\"/>\n"));
    ASSERT_EQ(v.mWeapons.GetCount(), 2);
    EXPECT_EQ(v.mWeapons[0].mWeaponType, 3);
    EXPECT_FALSE(v.mWeapons[0].mWeaponFilename.IsAllocated());
    EXPECT_EQ(v.mWeapons[1].mWeaponType, 2);
    EXPECT_FALSE(v.mWeapons[1].mWeaponFilename.IsAllocated());
}

TEST_F(VehicleFileTest, DefaultsAndTheWriterOrder) {
    VehicleFile v;
    ASSERT_TRUE(LoadVehicle(v, "\t<ModelName>Truck_A</ModelName>\n\t<WeaponCount>3</WeaponCount>\n"
                               "\t<Weapon WeaponType = \"4\" WeaponFilename = \"MG.gun\"/>\n"));
    // The tolerance covers the small gap between the float product and the exact angle. The saved
    // text below shows the product rounded to 0.436333.
    EXPECT_NEAR(v.mTurningSpeed, 0.436332f, 1e-6f);
    EXPECT_EQ(v.mType, 6);
    EXPECT_EQ(SaveText(v),
              Document("VehicleFile", "\t<VersionNumber>1.000000</VersionNumber>\n"
                                      "\t<Type>6</Type>\n"
                                      "\t<ModelName>Truck_A</ModelName>\n"
                                      "\t<WeaponCount>3</WeaponCount>\n"
                                      "\t<Weapon WeaponType = \"4\" WeaponFilename = \"MG.gun\"/>\n"
                                      "\t<Weapon WeaponType = \"2\" WeaponFilename = \"\"/>\n"
                                      "\t<Weapon WeaponType = \"2\" WeaponFilename = \"\"/>\n"
                                      "\t<BodyMass>1000</BodyMass>\n"
                                      "\t<WheelMass>15</WheelMass>\n"
                                      "\t<SuspensionStrength>115</SuspensionStrength>\n"
                                      "\t<Acceleration>1</Acceleration>\n"
                                      "\t<Deacceleration>0.5</Deacceleration>\n"
                                      "\t<TopSpeed>3</TopSpeed>\n"
                                      "\t<TurningSpeed>0.436333</TurningSpeed>\n"));
}

// Every number is set to a value other than its default, except the version, so that fields
// written in the wrong order would show.
TEST_F(VehicleFileTest, TheBinaryFormIsPinnedAndItsCountIsBounded) {
    VehicleFile v;
    v.mFileName = KvFileName("v.vcl");
    v.mType = 7;
    v.mModelName = "M";
    VehicleWeaponEntry gun;
    gun.mWeaponType = 4;
    gun.mWeaponFilename = "g";
    v.mWeapons.Add(gun);
    v.mWeapons.Add(VehicleWeaponEntry());
    v.mBodyMass = 1.0f;
    v.mWheelMass = 2.0f;
    v.mSuspensionStrength = 3.0f;
    v.mAcceleration = 4.0f;
    v.mDeceleration = 5.0f;
    v.mTopSpeed = 6.0f;
    v.mTurningSpeed = 7.0f;

    // A string is its length including the terminator, its characters, then a zero byte: "v.vcl"
    // has length 6. The second weapon's unset name is just a length of 0.
    const TsBytes expected = TsBytes()
                                 .F32(1.0f)
                                 .U32(6)
                                 .Str("v.vcl")
                                 .U8(0)
                                 .I32(7)
                                 .U32(2)
                                 .Str("M")
                                 .U8(0)
                                 .I32(2)
                                 .I32(4)
                                 .U32(2)
                                 .Str("g")
                                 .U8(0)
                                 .I32(2)
                                 .U32(0)
                                 .F32(1.0f)
                                 .F32(2.0f)
                                 .F32(3.0f)
                                 .F32(4.0f)
                                 .F32(5.0f)
                                 .F32(6.0f)
                                 .F32(7.0f);
    const std::vector<uint8_t> bytes = Bytes(v);
    EXPECT_EQ(bytes, expected.Bytes()) << TsHex(bytes);
    // 48 is the version, the file name's length and the 40 fixed bytes. Then come two weapons at 8
    // each and the names at 6, 2 and 2, making 74.
    EXPECT_EQ(v.GetStreamSize(), 48u + 16u + 6u + 2u + 2u);
    EXPECT_EQ(v.GetStreamSize(), bytes.size());

    VehicleFile copy;
    ReadBack(bytes, copy);
    // Writing the copy again compares all the streamed fields at once.
    EXPECT_EQ(Bytes(copy), bytes);

    // The count sits after the frame, the type and the model name.
    for (int32_t count : {-1, 100, 256}) {
        std::vector<uint8_t> damaged = bytes;
        const TsBytes word = TsBytes().I32(count);
        // Offset 24 is 4 for the version, 4 + 6 for the file name, 4 for the type and 4 + 2 for
        // the model name.
        std::copy(word.Bytes().begin(), word.Bytes().end(), damaged.begin() + 24);
        if (count == 256) {
            // Adds enough bytes for 256 weapons, so that only the limit of 255 can refuse the
            // count.
            damaged.resize(damaged.size() + 256 * 8, 0);
        }
        VehicleFile other;
        KvBinaryReader in(damaged.data(), damaged.size(), "peer 1");
        other.Read(in);
        EXPECT_TRUE(in.Failed()) << count;
        EXPECT_EQ(other.mWeapons.GetCount(), 0) << count;
    }
}
