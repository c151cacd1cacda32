/*
 * Exercises writing a data record behind its class id and rebuilding it through the object
 * factory. The fixture registers the creators and writes one gun record to a buffer. The tests
 * then read that buffer back whole, cut short, under another expected class, and with a factory
 * that lacks the creators. Each refused read must give null and also leave the reader failed,
 * since callers can look at either.
 */
#include "data/files/data_record_stream.h"

#include <gtest/gtest.h>

#include "data/files/combat_model_file.h"
#include "data/files/game_type_file.h"
#include "data/files/gun_file.h"
#include "data/files/hand_held_item_file.h"
#include "data/files/projectile_file.h"
#include "data/files/vehicle_file.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/objects/object_factory.h"
#include "testsupport/foundation/log_capture.h"

class DataRecordStreamTest : public ::testing::Test {
protected:
    DataRecordStreamTest() {
        mFactory.Initialize();
        RegisterDataFileCreators(mFactory);
        mGun.mFileName = KvFileName("ar7.gun");
        mGun.mWeight = 3.0f;
        mGun.mMagazineCapacity = 30;
        SelectiveOption option;
        option.mRateOfFire = 700;
        mGun.mSelectiveOptions.Add(option);
        // From here mOut holds the class id and body of mGun, the bytes that the read tests start
        // from.
        WriteDataRecord(mGun, mOut);
    }
    ~DataRecordStreamTest() override = default;

    TsLogCapture mLog;
    KvObjectFactory mFactory;
    GunFile mGun;
    KvBinaryWriter mOut;
};

namespace {

// Drops the one reference that ReadDataRecord hands over; null is accepted.
void DataReleaseRecord(XMLDataFile* record) {
    if (record) {
        record->RemoveRef();
    }
}

} // namespace

// The ids are spelled as numbers instead of the kClassId constants, so renumbering a constant
// fails here. Saved streams carry these numbers.
TEST_F(DataRecordStreamTest, EveryStreamedKindIsCreatedByItsClassId) {
    struct Kind {
        uint16_t mId;
        bool (*mIsKind)(KvObject*);
    };
    const Kind kinds[] = {
        {141, [](KvObject* o) { return dynamic_cast<GunFile*>(o) != nullptr; }},
        {142, [](KvObject* o) { return dynamic_cast<HandHeldItemFile*>(o) != nullptr; }},
        {144, [](KvObject* o) { return dynamic_cast<ProjectileFile*>(o) != nullptr; }},
        {145, [](KvObject* o) { return dynamic_cast<VehicleFile*>(o) != nullptr; }},
        {150, [](KvObject* o) { return dynamic_cast<CombatModelFile*>(o) != nullptr; }},
        {165, [](KvObject* o) { return dynamic_cast<GameTypeFile*>(o) != nullptr; }},
    };
    for (const Kind& kind : kinds) {
        KvObject* object = mFactory.Create(kind.mId);
        // Has to stop the test on null, because the lines below dereference the object.
        ASSERT_NE(object, nullptr) << kind.mId;
        EXPECT_TRUE(kind.mIsKind(object)) << kind.mId;
        EXPECT_EQ(object->GetClassId(), kind.mId);
        object->RemoveRef();
    }
}

TEST_F(DataRecordStreamTest, TheExpectedClassIsRebuilt) {
    // The class id takes 2 bytes and the body the rest.
    ASSERT_EQ(mOut.Size(), 2u + mGun.GetStreamSize());
    KvBinaryReader in(mOut.Data(), mOut.Size(), "save");
    XMLDataFile* record = ReadDataRecord(in, kClassId_GunFile, mFactory);
    ASSERT_NE(record, nullptr);
    // AtEnd shows that the body read consumed exactly as many bytes as were written.
    EXPECT_TRUE(in.Ok() && in.AtEnd());
    KvBinaryWriter again;
    WriteDataRecord(*record, again);
    // Comparing the rewritten bytes covers the streamed fields without naming them one by one.
    EXPECT_EQ(again.Bytes(), mOut.Bytes());
    DataReleaseRecord(record);
}

TEST_F(DataRecordStreamTest, ARecordOfAnotherClassFailsTheRead) {
    KvBinaryReader in(mOut.Data(), mOut.Size(), "peer 4");
    EXPECT_EQ(ReadDataRecord(in, kClassId_ProjectileFile, mFactory), nullptr);
    EXPECT_TRUE(in.Failed());
    EXPECT_EQ(mLog.Text(),
              "XMLDataFile: peer 4 carries a record of class 141 at offset 0 where class 144 belongs\n");
}

TEST_F(DataRecordStreamTest, AnUnregisteredOrForeignCreatorFailsTheRead) {
    // Initialised but not given the data file creators, so the gun's id 141 matches the expected
    // class yet finds nothing to create.
    KvObjectFactory bare;
    bare.Initialize();
    KvBinaryReader in(mOut.Data(), mOut.Size(), "save");
    EXPECT_EQ(ReadDataRecord(in, kClassId_GunFile, bare), nullptr);
    EXPECT_TRUE(in.Failed());

    // An id whose creator makes something that is not a data record.
    KvBinaryWriter boolean;
    boolean.WriteU16(1);
    boolean.WriteU8(1);
    KvBinaryReader other(boolean.Data(), boolean.Size(), "save");
    // Expecting id 1 gets past the id comparison, so the refusal has to come from the check on the
    // created object.
    EXPECT_EQ(ReadDataRecord(other, 1, mFactory), nullptr);
    EXPECT_TRUE(other.Failed());
}

TEST_F(DataRecordStreamTest, AShortBodyGivesNoRecord) {
    // Tries each proper prefix: lengths 0 and 1 cut the class id, 2 and up cut the body. The full
    // length is left out because it would succeed.
    for (size_t n = 0; n < mOut.Size(); ++n) {
        KvBinaryReader in(mOut.Data(), n, "short");
        EXPECT_EQ(ReadDataRecord(in, kClassId_GunFile, mFactory), nullptr) << n;
        EXPECT_TRUE(in.Failed()) << n;
    }
}
