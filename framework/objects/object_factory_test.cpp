/*
 * Checks the factory's stream format, its handling of missing, unknown and damaged objects, and
 * the rules of its creator table. The fixture gives each test a freshly initialized factory of its
 * own, so registrations do not carry over between tests. What does outlive a test is the global
 * factory pointer and the release counter, so the test that uses both sets them itself and puts
 * the pointer back. Objects are reference counted, and the tests drop each one they are handed.
 */
#include "framework/objects/object_factory.h"

#include <initializer_list>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/files/file_exception.h"
#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "testsupport/foundation/byte_builder.h"

namespace {

// This creator and the next differ only in the value they give, 1 or 2, which shows which of them
// the table called.
KvObject* FactoryTestMakeFirst() {
    return KvLong::CreateWith(1);
}
KvObject* FactoryTestMakeSecond() {
    return KvLong::CreateWith(2);
}

// An object that cannot be restored: it throws, as a loader does, after the two bytes it read.
int gFactoryTestReleased = 0;
class FactoryTestRefusing final : public KvObject {
public:
    uint16_t GetClassId() const override { return 200; }
    void Read(KvBinaryReader& in) override {
        in.ReadU16();
        throw KvFileException();
    }
    void Write(KvBinaryWriter&) const override {}
    // Counts the releases, so a test can see that a refused object was really freed and not merely
    // forgotten.
    void Release() override {
        ++gFactoryTestReleased;
        delete this;
    }
};
KvObject* FactoryTestMakeRefusing() {
    return new FactoryTestRefusing();
}

class ObjectFactoryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(mFactory.Initialize(), 0); }
    KvObjectFactory mFactory;
};

TEST_F(ObjectFactoryTest, ObjectsTravelAsClassIdAndBody) {
    struct FormCase {
        KvObject* object;
        TsBytes bytes;
    };
    // The id comes first, low byte first: KvLong is 10, so 0x0A 0x00, then four bytes for the 5.
    // KvInt64 puts its high half first, so 2^32 + 2 is 1 and then 2. The string's length of 3
    // counts the closing zero after "ab", and KvVoidPtr has an id but no body.
    const std::vector<FormCase> cases = {
        {KvLong::CreateWith(5), TsBytes{0x0A, 0x00, 0x05, 0x00, 0x00, 0x00}},
        {KvInt64::CreateWith((int64_t{1} << 32) + 2), TsBytes().U16(18).U32(1).U32(2)},
        {KvBool::CreateWith(true), TsBytes{0x01, 0x00, 0x01}},
        {KvStr::CreateWith("ab"), TsBytes().U16(17).U32(3).Str("ab").U8(0)},
        {KvVoidPtr::CreateWith(nullptr), TsBytes{0x13, 0x00}},
    };
    for (const FormCase& c : cases) {
        KvBinaryWriter out;
        mFactory.WriteObject(c.object, out);
        EXPECT_EQ(TsHex(out.Bytes()), TsHex(c.bytes)) << c.object->GetClassId();

        KvBinaryReader in(out.Data(), out.Size(), "test");
        KvObject* back = mFactory.ReadObject(in);
        ASSERT_NE(back, nullptr) << c.object->GetClassId();
        // Reading must use up exactly the bytes that writing produced, or whatever follows in a
        // stream would be read from the wrong place.
        EXPECT_TRUE(in.AtEnd());
        EXPECT_EQ(back->GetClassId(), c.object->GetClassId());
        KvBinaryWriter again;
        mFactory.WriteObjectTo(back, again);
        EXPECT_EQ(again.Bytes(), out.Bytes());
        back->RemoveRef();
        c.object->RemoveRef();
    }
}

TEST_F(ObjectFactoryTest, NoObjectIsClassIdZeroAlone) {
    KvBinaryWriter out;
    mFactory.WriteObject(nullptr, out);
    EXPECT_EQ(TsHex(out.Bytes()), "00 00");
    // The extra 0x77 shows that reading stops after the two id bytes and leaves the next record
    // alone.
    const TsBytes stream = TsBytes().U16(0).U8(0x77);
    KvBinaryReader in(stream.Data(), stream.Size(), "test");
    EXPECT_EQ(mFactory.ReadObjectFrom(in), nullptr);
    EXPECT_EQ(in.Position(), 2u);
}

TEST_F(ObjectFactoryTest, UnknownOrShortObjectsReadAsNull) {
    // Id 2 has no creator, so the four bytes behind it stay unread.
    const TsBytes unknown = TsBytes().U16(2).U32(7);
    KvBinaryReader in(unknown.Data(), unknown.Size(), "test");
    EXPECT_EQ(mFactory.ReadObject(in), nullptr);
    EXPECT_EQ(in.Position(), 2u) << "only the class id is consumed";

    // Id 10 is KvLong, whose body takes four bytes; only two are there.
    const TsBytes shortBody = TsBytes().U16(10).U16(7);
    KvBinaryReader shortIn(shortBody.Data(), shortBody.Size(), "test");
    EXPECT_EQ(mFactory.ReadObject(shortIn), nullptr);
    EXPECT_FALSE(shortIn.Ok());
}

TEST_F(ObjectFactoryTest, AnObjectThatThrowsReadsAsDamageAndIsReleased) {
    mFactory.Register(200, FactoryTestMakeRefusing);
    KvObjectFactory* previous = gKvObjectFactory;
    // The message below has to find id 200 when it reads its parameter back, so the factory that
    // knows this id becomes the global one for the while.
    gKvObjectFactory = &mFactory;
    gFactoryTestReleased = 0;
    // The body holds the two bytes that Read takes and one more, so the failure comes from the
    // exception and not from a stream that is too short.
    const TsBytes alone = TsBytes().U16(200).U16(1).U8(9);
    KvBinaryReader in(alone.Data(), alone.Size(), "test");
    EXPECT_EQ(mFactory.ReadObject(in), nullptr);
    EXPECT_TRUE(in.Failed());
    EXPECT_EQ(gFactoryTestReleased, 1);

    // As a message parameter, from a packet or a journal: the message does not read.
    KvGameMessage* message = KvGameMessage::Create(300);
    message->AddInt(5);
    message->AddParam(new FactoryTestRefusing());
    KvBinaryWriter out;
    message->Write(out);
    message->RemoveRef();
    // The message owned its parameter: dropping the message released the second object.
    EXPECT_EQ(gFactoryTestReleased, 2);
    KvBinaryReader body(out.Data(), out.Size(), "packet");
    KvGameMessage* back = KvGameMessage::Alloc();
    back->Read(body);
    EXPECT_TRUE(body.Failed());
    back->RemoveRef();
    // The third release is the object made while reading the message back, so the failed read did
    // not leak it.
    EXPECT_EQ(gFactoryTestReleased, 3);
    // Must happen before the fixture's factory is destroyed, since its destructor would otherwise
    // set the pointer to null and the previous factory would be lost.
    gKvObjectFactory = previous;
}

TEST_F(ObjectFactoryTest, OnlyIdsOneTo255HaveCreators) {
    // 256 is the first id beyond the table and 65535 the largest a u16 can hold.
    for (uint16_t id : std::initializer_list<uint16_t>{0, 256, 300, 65535}) {
        mFactory.Register(id, FactoryTestMakeFirst);
        EXPECT_EQ(mFactory.Create(id), nullptr) << id;
        EXPECT_FALSE(mFactory.IsRegistered(id)) << id;
    }
    EXPECT_EQ(mFactory.Create(2), nullptr);
    // 57 has no built-in creator, which makes it free for the registrations below.
    EXPECT_EQ(mFactory.Create(57), nullptr);

    mFactory.Register(57, FactoryTestMakeFirst);
    mFactory.Register(57, FactoryTestMakeSecond);
    KvObject* made = mFactory.Create(57);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetLong(), 2) << "a second registration replaces the first";
    made->RemoveRef();
}

TEST_F(ObjectFactoryTest, InitializeRegistersEveryTypedValue) {
    // One id for each of the eighteen creators in RegisterBuiltIns; a new typed value needs its id
    // added here.
    const std::vector<uint16_t> ids = {1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 55};
    for (uint16_t id : ids) {
        KvObject* made = mFactory.Create(id);
        ASSERT_NE(made, nullptr) << id;
        EXPECT_EQ(made->GetClassId(), id);
        // The single reference belongs to the caller, so one RemoveRef is enough.
        EXPECT_EQ(made->GetRefCount(), 1) << id;
        made->RemoveRef();
    }
    mFactory.Register(57, FactoryTestMakeFirst);
    mFactory.Initialize();
    EXPECT_EQ(mFactory.Create(57), nullptr) << "Initialize clears later registrations";
}

TEST(ObjectFactoryInstanceTest, TheFactoryInUseEmptiesItsPointerAsItGoes) {
    auto factory = std::make_unique<KvObjectFactory>();
    // The destructor clears the pointer only when it names the factory being destroyed, so it has
    // to be set first.
    gKvObjectFactory = factory.get();
    factory.reset();
    EXPECT_EQ(gKvObjectFactory, nullptr);
}

} // namespace
